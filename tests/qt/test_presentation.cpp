// The presentation settings in the real scene: the item icon menu, the name dialog and both
// range dialogs, opened from an item's card. Each applied change is saved at once.
#include "addpin.h"
#include "bytelayout.h"
#include "fakepreferencestore.h"
#include "hex.h"
#include "mainscene.h"
#include "preferencekeys.h"
#include "saveddata.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Drives the QML window through clicks and keys, then compares three places: the texts shown, the
// item held in the state and the copy decoded from the fake preference store. Before a test, init
// builds a new scene over an emptied store, and cleanup destroys the scene. A test usually adds an
// item by its kind, opens the dialog behind that card's name button, edits fields or picks an
// option, and closes the dialog with OK, delete or a tap outside. How it is closed matters: OK
// applies pending edits, a tap outside drops them, and picking from a menu applies straight away.
Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

class TestPresentation : public QObject
{
    Q_OBJECT

    FakePreferenceStore m_prefs;
    // The scene holds a pointer to m_prefs, so it must go first: it is declared after the store,
    // and cleanup resets it before init replaces the store's contents.
    std::unique_ptr<MainScene> m_scene;

    MainScene &scene() { return *m_scene; }
    ConfigState &state() { return m_scene->state(); }
    // Reads the item in memory. The index must exist, because at() throws on one past the end.
    std::string value(const std::string &key, int index = 0) const
    {
        return m_scene->state().data().at(std::size_t(index)).value(key);
    }
    // Decodes the saved text with the same function that restores it at start, so a value passes
    // only if it can be read back. With no saved list, or an index past its end, the result is an
    // empty ConfigItem; deleteButtonRemovesTheItem relies on that to see that item 1 is gone.
    ConfigItem stored(int index = 0) const
    {
        const auto restored = restoreAtStart(m_prefs.values.value(preferencekeys::dataseved).toStdString());
        const ItemList items = restored.values.data.value_or(ItemList{});
        return std::size_t(index) < items.size() ? items[std::size_t(index)] : ConfigItem{};
    }

    // Sends the state an add request built from the kind's catalogue row. The row is dereferenced
    // unchecked, so the kind must be one that the catalogue has.
    void add(int kindCode)
    {
        state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kindCode))));
    }
    // Looks only inside the card of the given entry, because the same control names repeat on
    // other cards. The result is null when the card has no such control.
    QQuickItem *cardControl(const QString &name, int index = 0)
    {
        return MainScene::itemIn(MainScene::itemIn(scene().entry(index), "configcard"), name);
    }
    // Presses the card's name button and waits for the dialog it should open.
    QObject *openDialog(const QString &dialogName, int index = 0)
    {
        scene().click(cardControl("nameButton", index));
        QObject *dialog = scene().object(dialogName);
        return MainScene::waitOpened(dialog) ? dialog : nullptr;
    }
    // The editable part of a field carries the field's name plus "Input": "nameField" is found as
    // "nameFieldInput".
    QQuickItem *field(const QString &name) { return scene().item(name + "Input"); }
    QString fieldText(const QString &name) { return field(name)->property("text").toString(); }
    // The click gives the field focus and selectAll marks the old text, so the first typed key
    // replaces it. Empty text types nothing that could replace the selection, so Backspace has to
    // delete it.
    void clearAndType(const QString &name, const QString &text)
    {
        scene().click(field(name));
        QMetaObject::invokeMethod(field(name), "selectAll");
        scene().type(text.isEmpty() ? QString() : text);
        if (text.isEmpty())
            scene().key(Qt::Key_Backspace);
    }
    // Opens the picker's menu and walks option_0, option_1 and so on until a text matches exactly,
    // case included, or no further option exists. A failed check here returns only from this
    // helper: the test is marked as failed, but its remaining lines still run.
    void choose(const QString &pickerName, const QString &option)
    {
        QQuickItem *picker = scene().item(pickerName);
        scene().click(picker);
        QObject *menu = picker->findChild<QObject *>(pickerName + "Menu");
        QVERIFY(MainScene::waitOpened(menu));
        for (int i = 0; QQuickItem *entry = scene().item(QStringLiteral("option_%1").arg(i)); ++i) {
            if (entry->property("text").toString() == option) {
                scene().click(entry);
                QVERIFY(MainScene::waitClosed(menu));
                return;
            }
        }
        QFAIL(qPrintable("no option " + option));
    }
    void tapOutside() { scene().clickAt({5, 5}); }

private slots:
    void init()
    {
        // The store is emptied before the scene is built over it, so nothing saved by an earlier
        // test is restored and the first added item has index 0.
        m_prefs = FakePreferenceStore{};
        PlatformServices services;
        services.preferences = &m_prefs;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
    }
    void cleanup() { m_scene.reset(); }

    // The picture's file number is not the entry number: entry 70 shows 71.png, and entry 3 breaks
    // even that pattern with 4123.png.
    void iconMenuSetsTheIcon_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("asset");
        QTest::newRow("the energy meter") << 3 << "4123.png";
        QTest::newRow("entry 70") << 70 << "71.png";
    }

    void iconMenuSetsTheIcon()
    {
        QFETCH(int, entry);
        QFETCH(QString, asset);
        add(kind::relay);
        scene().click(cardControl("cardIcon"));
        QObject *menu = scene().object("itemIconMenu");
        QVERIFY(MainScene::waitOpened(menu));
        // At the window's top-left corner, all 128 entries 48 high.
        auto *list = scene().item("iconList");
        QCOMPARE(list->property("count").toInt(), 128);
        QVERIFY(list->mapToScene({0, 0}).x() < 20 && list->mapToScene({0, 0}).y() < 20);
        // A list view creates only the entries near its visible part, so entry 70 has no item to
        // click until the list is scrolled to it. The wait below allows for its creation.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, entry), Q_ARG(int, 1 /* Beginning */));
        QQuickItem *choice = nullptr;
        QTRY_VERIFY((choice = scene().item(QStringLiteral("icon_%1").arg(entry))));
        QCOMPARE(choice->height(), 48.0);
        scene().click(choice);
        QVERIFY(MainScene::waitClosed(menu));
        // The item keeps the entry's number as decimal text, such as "70", and not the name of the
        // picture.
        QCOMPARE(value("Icon"), std::to_string(entry));
        QCOMPARE(stored().value("Icon"), std::to_string(entry));
        // The slash makes the whole file name count: without it, "171.png" would also pass for
        // "71.png".
        QTRY_VERIFY(cardControl("cardIcon")->property("imageSource").toUrl().toString().endsWith("/" + asset));
    }

    void nameDialogStoresTheTextAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        // The trailing space shows that the name is not trimmed; the next row shows that an empty
        // name is accepted and not replaced by the default.
        QTest::newRow("a name") << "Lamp ";
        QTest::newRow("empty") << "";
    }

    void nameDialogStoresTheTextAsTyped()
    {
        QFETCH(QString, typed);
        add(kind::relay);
        QObject *dialog = openDialog("nameDialog");
        QVERIFY(dialog);
        QCOMPARE(fieldText("nameField"), QString("Switch"));
        // The field must take the focus by itself on opening; this is checked before clearAndType
        // clicks it, which would hide a missing focus.
        QTRY_VERIFY(field("nameField")->hasActiveFocus());
        clearAndType("nameField", typed);
        scene().click(scene().item("okButton"));
        QVERIFY(MainScene::waitClosed(dialog));
        QCOMPARE(value("name"), typed.toStdString());
        QCOMPARE(stored().value("name"), typed.toStdString());
    }

    void tapOutsideDropsUnappliedEdits()
    {
        add(kind::relay);
        QObject *dialog = openDialog("nameDialog");
        QVERIFY(dialog);
        // Counted after the item was added, so that only a save caused by the dropped edit could
        // change the number.
        const int writes = m_prefs.writes;
        clearAndType("nameField", "Other");
        tapOutside();
        QVERIFY(MainScene::waitClosed(dialog));
        QCOMPARE(value("name"), std::string("Switch"));
        QCOMPARE(m_prefs.writes, writes);
    }

    // The same name button opens a different dialog for each of these kinds, and each dialog has
    // its own delete button to check.
    void deleteButtonRemovesTheItem_data()
    {
        QTest::addColumn<int>("kindCode");
        QTest::addColumn<QString>("dialogName");
        QTest::newRow("name") << kind::dht << "nameDialog";
        QTest::newRow("analog") << kind::analogSensor << "analogRangeDialog";
        QTest::newRow("sensor") << kind::serialSensor << "sensorRangeDialog";
    }

    void deleteButtonRemovesTheItem()
    {
        QFETCH(int, kindCode);
        QFETCH(QString, dialogName);
        // A first item puts the one to delete at index 1, so the dialog has to act on its own
        // card's index and not simply on the first.
        add(kind::relay);
        add(kindCode);
        QObject *dialog = openDialog(dialogName, 1);
        QVERIFY(dialog);
        scene().click(scene().item("deleteButton"));
        QVERIFY(MainScene::waitClosed(dialog));
        QCOMPARE(state().data().size(), std::size_t(1));
        QCOMPARE(stored(), state().data().at(0));
        QCOMPARE(stored(1), ConfigItem{});
    }

    // Choosing a mode applies at once: a tap outside afterwards keeps it.
    void analogModeAppliesAtOnce()
    {
        add(kind::analogSensor);
        QObject *dialog = openDialog("analogRangeDialog");
        QVERIFY(dialog);
        QCOMPARE(fieldText("minField"), QString("0"));
        QCOMPARE(fieldText("maxField"), QString("100"));
        QCOMPARE(scene().item("modePicker")->property("shownText").toString(), QString("Voltage"));
        clearAndType("nameField", "Tank");
        // The name typed just before is still pending here. Picking a mode applies it as well,
        // which is why "Tank" survives the tap outside.
        choose("modePicker", "percentage");
        QTRY_COMPARE(scene().item("modePicker")->property("shownText").toString(), QString("percentage"));
        tapOutside();
        QVERIFY(MainScene::waitClosed(dialog));

        const auto bytes = hexStringToList(value("data"));
        QVERIFY(bytes);
        // Byte 4 of the data holds the mode and byte 1 changes with it: percentage gives 1 and 0,
        // Voltage gives 0 and 1.
        QCOMPARE((*bytes)[4], 1);
        QCOMPARE((*bytes)[1], 0);
        QCOMPARE(value("name"), std::string("Tank"));
        QCOMPARE(stored().value("data"), value("data"));

        dialog = openDialog("analogRangeDialog");
        choose("modePicker", "Voltage");
        scene().click(scene().item("okButton"));
        QVERIFY(MainScene::waitClosed(dialog));
        QCOMPARE(hexStringToList(value("data"))->at(4), 0);
        QCOMPARE(hexStringToList(value("data"))->at(1), 1);
    }

    void analogDialogShowsNtcAndTakesDigitsOnly()
    {
        add(kind::analogSensor);
        // Split into bytes this is 0b 01 11 0d 02 11 00. Byte 4 is 2, which the dialog shows as
        // NTC.
        state().Callback("0b01110d021100", 0);
        QObject *dialog = openDialog("analogRangeDialog");
        QVERIFY(dialog);
        QCOMPARE(scene().item("modePicker")->property("shownText").toString(), QString("NTC"));
        // The minus, the letter and the point are refused one key at a time, so the digits 1, 2
        // and 5 remain and join to "125".
        clearAndType("minField", "-1a2.5");
        QCOMPARE(fieldText("minField"), QString("125"));
        // An emptied field that was edited is stored as empty text, not as 0 and not as the
        // earlier value.
        clearAndType("maxField", "");
        scene().click(scene().item("okButton"));
        QVERIFY(MainScene::waitClosed(dialog));
        QCOMPARE(value("Min"), std::string("125"));
        QCOMPARE(value("Max"), std::string(""));
        // "OK" keeps the mode the dialog opened with.
        QCOMPARE(hexStringToList(value("data"))->at(4), 2);
    }

    // Byte 1 also holds the resistor chosen in the pin editor (Voltage mode): a rename or a
    // new range keeps it; only a change of mode rewrites bytes 1 and 4.
    void analogOkKeepsThePinEditorSetting()
    {
        add(kind::analogSensor);
        // Byte 1 is 07, a value that picking Voltage would not write (that gives 01), so any
        // rewrite of the byte shows in the comparisons below.
        state().Callback("0b07110d001100", 0);
        QObject *dialog = openDialog("analogRangeDialog");
        QVERIFY(dialog);
        clearAndType("nameField", "Tank");
        clearAndType("minField", "5");
        scene().click(scene().item("okButton"));
        QVERIFY(MainScene::waitClosed(dialog));
        QCOMPARE(value("name"), std::string("Tank"));
        QCOMPARE(value("Min"), std::string("5"));
        QCOMPARE(value("data"), std::string("0b07110d001100"));
        QCOMPARE(stored().value("data"), std::string("0b07110d001100"));

        dialog = openDialog("analogRangeDialog");
        choose("modePicker", "Voltage"); // the mode it already has
        QCOMPARE(value("data"), std::string("0b07110d001100"));
        // A real change of mode sets byte 1 from 07 to 00 and byte 4 from 00 to 01; the other five
        // bytes stay as they were.
        choose("modePicker", "percentage");
        QCOMPARE(value("data"), std::string("0b00110d011100"));
        scene().click(scene().item("okButton"));
        QVERIFY(MainScene::waitClosed(dialog));
        QCOMPARE(value("data"), std::string("0b00110d011100"));
    }

    // A Min or Max that is not a plain number (from a file) stays as stored unless that
    // field is edited.
    void rangeDialogsKeepStoredValuesNotEdited_data()
    {
        QTest::addColumn<int>("kindCode");
        QTest::addColumn<QString>("dialogName");
        QTest::newRow("analog") << kind::analogSensor << "analogRangeDialog";
        QTest::newRow("serial sensor") << kind::serialSensor << "sensorRangeDialog";
    }
    void rangeDialogsKeepStoredValuesNotEdited()
    {
        QFETCH(int, kindCode);
        QFETCH(QString, dialogName);
        add(kindCode);
        ItemList items = state().data();
        items[0].set("Min", "-5");
        items[0].set("Max", "1.5");
        state().replaceItems(items);
        QObject *dialog = openDialog(dialogName);
        QVERIFY(dialog);
        // The field takes digits only, so "-5" appears as its placeholder while its text stays
        // empty. Empty here means untouched, and OK must not store it over "-5".
        QCOMPARE(fieldText("minField"), QString());
        QCOMPARE(field("minField")->property("placeholderText").toString(), QString("-5"));
        clearAndType("nameField", "Probe");
        scene().click(scene().item("okButton"));
        QVERIFY(MainScene::waitClosed(dialog));
        QCOMPARE(value("name"), std::string("Probe"));
        QCOMPARE(value("Min"), std::string("-5"));
        QCOMPARE(value("Max"), std::string("1.5"));

        dialog = openDialog(dialogName);
        // Only Max is edited, so it becomes "20" while Min keeps "-5": the two fields are judged
        // separately.
        clearAndType("maxField", "20");
        scene().click(scene().item("okButton"));
        QVERIFY(MainScene::waitClosed(dialog));
        QCOMPARE(value("Min"), std::string("-5"));
        QCOMPARE(value("Max"), std::string("20"));
    }

    void sensorValueTypeAppliesAtOnceAndStepWaits()
    {
        add(kind::serialSensor);
        QObject *dialog = openDialog("sensorRangeDialog");
        QVERIFY(dialog);
        QCOMPARE(scene().item("valueTypePicker")->property("shownText").toString(), QString("int"));
        QCOMPARE(scene().item("stepHeading")->property("text").toString(), QString("step:1"));

        // The slider only changes the dialog until something applies.
        auto *slider = scene().item("stepSlider");
        QCOMPARE(slider->property("value").toDouble(), 1.0);
        // One pixel inside the left padding is the low end of the track, where the step is 0.1.
        scene().click(slider, {slider->property("leftPadding").toDouble() + 1, slider->height() / 2});
        QTRY_COMPARE(scene().item("stepHeading")->property("text").toString(), QString("step:0.1"));
        QCOMPARE(value("step"), std::string("1"));
        tapOutside();
        QVERIFY(MainScene::waitClosed(dialog));
        QCOMPARE(value("step"), std::string("1"));

        dialog = openDialog("sensorRangeDialog");
        scene().click(slider, {slider->width() / 2, slider->height() / 2});
        QTRY_VERIFY(scene().item("stepHeading")->property("text").toString() != "step:1");
        // Dropping the five characters of "step:" leaves the number. The middle between 0.1 and 1
        // is 0.55, which may round either way, so the test takes the step from the heading instead
        // of fixing it.
        const std::string step = scene().item("stepHeading")->property("text").toString().mid(5).toStdString();
        QCOMPARE(step.size(), std::size_t(3)); // one decimal: "0.5" or "0.6"
        // Picking a value type applies the whole dialog, so the step waiting on the slider is
        // stored with it.
        choose("valueTypePicker", "double");
        QCOMPARE(value("vari"), std::string("double"));
        QCOMPARE(value("step"), step);
        QCOMPARE(stored().value("vari"), std::string("double"));
        tapOutside();
        QVERIFY(MainScene::waitClosed(dialog));
        QCOMPARE(value("vari"), std::string("double"));
    }

    // Whatever is typed into Unit, its first three characters stay.
    void unitKeepsThreeCharacters()
    {
        add(kind::serialSensor);
        QObject *dialog = openDialog("sensorRangeDialog");
        QVERIFY(dialog);
        clearAndType("unitField", "kWh");
        QCOMPARE(fieldText("unitField"), QString("kWh"));
        // With the cursor at the start, "m" makes "mkWh", and the cut to three drops the last
        // character. A plain length limit would instead refuse the key and leave "kWh".
        scene().key(Qt::Key_Home);
        scene().type("m");
        QCOMPARE(fieldText("unitField"), QString("mkW"));
        scene().click(scene().item("okButton"));
        QVERIFY(MainScene::waitClosed(dialog));
        QCOMPARE(value("Unit"), std::string("mkW"));
        QCOMPARE(stored().value("Unit"), std::string("mkW"));
    }

    void cardsWithoutControlsOfferNoPresentation()
    {
        add(kind::wifiLed);
        add(kind::pairingButton);
        for (int i : {0, 1}) {
            // The card itself must be found first; otherwise the two null results below could just
            // mean that the card is missing.
            QVERIFY(MainScene::itemIn(scene().entry(i), "configcard"));
            QVERIFY(!cardControl("nameButton", i));
            QVERIFY(!cardControl("cardIcon", i));
        }
    }
};

// Runs the private slots as tests with a GUI application, which the window needs. A slot ending in
// _data supplies the rows of its test, and init and cleanup run around every row.
QTEST_MAIN(TestPresentation)
#include "test_presentation.moc"
