// Pin findings where the technician meets them, in the real scene: the marks on the cards,
// the risky and used pins in the pin editor's drop-downs, the notice when Upload goes on
// despite findings, and drop-downs that work like desktop lists.
#include "addpin.h"
#include "bytelayout.h"
#include "devicesimulator.h"
#include "fakepreferencestore.h"
#include "mainscene.h"
#include "preferencekeys.h"
#include "saveddata.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

ConfigItem itemOf(const std::string &data, const std::string &name)
{
    return ConfigItem{{"data", data}, {"name", name}, {"Icon", "71"}, {"Min", "0"}, {"Max", "100"}, {"Unit", "V"}};
}

} // namespace

class TestPinSafety : public QObject
{
    Q_OBJECT

    FakePreferenceStore m_prefs;
    std::unique_ptr<MainScene> m_scene;

    MainScene &scene() { return *m_scene; }
    ConfigState &state() { return m_scene->state(); }

    // Starts the scene on saved work with these items on this chip.
    void start(const ItemList &items, const std::string &chip)
    {
        SavedRecord work;
        work.data = items;
        work.ctype = chip;
        work.icon = "5";
        m_prefs = FakePreferenceStore{};
        m_prefs.values.insert(preferencekeys::dataseved, QString::fromStdString(savedDataJson(work)));
        PlatformServices services;
        services.preferences = &m_prefs;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
        QTRY_COMPARE(state().data().size(), items.size());
        // The chip comes with the device's key reply, as after Connect.
        SimulatedDevice device;
        device.chip = QString::fromStdString(chip);
        state().receiveChunk(DeviceSimulator::keyReply(device));
        QCOMPARE(state().ctype(), QString::fromStdString(chip));
    }

    QQuickItem *markOf(int index)
    {
        QQuickItem *card = MainScene::itemIn(scene().entry(index), "configcard");
        return card ? card->findChild<QQuickItem *>("pinWarningMark") : nullptr;
    }

    // Opens the drop-down of the row; its menu, or null.
    QObject *openMenu(const QString &label)
    {
        QQuickItem *box = MainScene::itemIn(scene().pinRow(label), "selectorsBox");
        if (!box)
            return nullptr;
        scene().click(box);
        QObject *menu = box->findChild<QObject *>("selectorsMenu");
        return MainScene::waitOpened(menu) ? menu : nullptr;
    }

    QQuickItem *optionList(QObject *menu)
    {
        return menu->findChild<QQuickItem *>("optionList");
    }

private slots:
    void cleanup() { m_scene.reset(); }

    // The card of every item involved carries a mark; the reasons show on a tap; a mended
    // list takes the marks away.
    void cardsMarkTheirFindings()
    {
        start({itemOf("0201050d00c800", "Kitchen"), itemOf("0201040e000500", "Hall"),
               itemOf("0001100d0b1100", "Air")},
              "ESP8266");
        QTRY_VERIFY(markOf(0));
        QTRY_VERIFY(markOf(0)->isVisible());
        QVERIFY(markOf(1) && markOf(1)->isVisible());
        QVERIFY(markOf(2) && !markOf(2)->isVisible());

        QObject *reasons = markOf(1)->findChild<QObject *>("pinWarningReasons");
        QVERIFY(reasons);
        QCOMPARE(reasons->property("text").toString(),
                 QString("GPIO 5: output of item 1 (Kitchen) and LED of item 2 (Hall)"));
        scene().click(markOf(1));
        QTRY_VERIFY(reasons->property("visible").toBool());
        // The tap on the mark does not open the pin editor.
        const QObject *editor = scene().object("pinEditor"); // made on its first use
        QVERIFY(!editor || !editor->property("visible").toBool());

        state().Callback("0201040e000c00", 1);
        QTRY_VERIFY(!markOf(0)->isVisible());
        QVERIFY(!markOf(1)->isVisible());
    }

    // The drop-downs mark risky pins and pins other items use; a marked option stores the pin.
    void pinEditorMarksRiskyAndUsedPins()
    {
        start({itemOf("06191a00222321", "Gate"), itemOf("0201050d00c800", "Kitchen")}, "ESP32");
        QVERIFY(scene().openPinEditorOn(1));
        QObject *menu = openMenu("Pin Output");
        QVERIFY(menu);
        const QStringList texts = menu->property("labels").toStringList();
        // The list draws them, the current value highlighted.
        QQuickItem *current = optionList(menu)->property("currentItem").value<QQuickItem *>();
        QVERIFY(current);
        QCOMPARE(current->property("text").toString(), QString("5"));
        QCOMPARE(texts.size(), 26);
        QCOMPARE(texts.at(0), QString("36 (input only)"));
        QCOMPARE(texts.at(2), QString("34 (input only, used by item 1)"));
        QCOMPARE(texts.at(6), QString("25 (used by item 1)"));
        QCOMPARE(texts.at(11), QString("13 (used by item 2)"));
        QCOMPARE(texts.at(14), QString("1 (serial console)"));
        QCOMPARE(texts.at(19), QString("5"));
        QCOMPARE(texts.last(), QString("Serial"));

        QMetaObject::invokeMethod(menu, "choose", Q_ARG(int, 2));
        QTRY_COMPARE(state().data().at(1).value("data"), std::string("0201220d00c800"));
        QTRY_COMPARE(scene().pinRow("Pin Output")->property("shown").toString(), QString("34"));
        QTRY_VERIFY(markOf(1) && markOf(1)->isVisible());
    }

    // A list made for the ESP32 meets an ESP8266: a notice counts the items that use pins the
    // board lacks, their cards say which, and the pin editor marks the pin in its box.
    void pinsTheChipLacksAreFlagged()
    {
        start({itemOf("02011a2400c800", "Switch"), itemOf("0201050d00c800", "Kitchen"),
               itemOf("0d1b0c0e003700", "Fan")},
              "ESP32");
        QTRY_VERIFY(markOf(0));
        QVERIFY(!markOf(0)->isVisible());
        QSignalSpy notices(&state(), &ConfigState::notice);
        SimulatedDevice board;
        board.chip = QStringLiteral("ESP8266");
        state().receiveChunk(DeviceSimulator::keyReply(board));
        QCOMPARE(state().ctype(), QString("ESP8266"));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(),
                 QString("Chip changed from ESP32 to ESP8266: 2 items use pins the ESP8266 does not have"));

        QTRY_VERIFY(markOf(0)->isVisible());
        QVERIFY(!markOf(1)->isVisible());
        QVERIFY(markOf(2)->isVisible());
        QObject *reasons = markOf(0)->findChild<QObject *>("pinWarningReasons");
        QVERIFY(reasons);
        QCOMPARE(reasons->property("text").toString(),
                 QString("GPIO 26 does not exist on ESP8266: output of item 1 (Switch)\n"
                         "GPIO 36 does not exist on ESP8266: input of item 1 (Switch)"));

        QVERIFY(scene().openPinEditorOn(0));
        QQuickItem *shown = MainScene::itemIn(scene().pinRow("Pin Output"), "pickerShown");
        QVERIFY(shown);
        QCOMPARE(shown->property("text").toString(), QString("26 (not on ESP8266)"));
        QObject *menu = openMenu("Pin Output");
        QVERIFY(menu);
        QVERIFY(!menu->property("options").toStringList().contains("26"));
        // Choosing a pin the board has takes the mark from the box.
        QMetaObject::invokeMethod(menu, "choose", Q_ARG(int, 0));
        QTRY_COMPARE(state().data().at(0).value("data"), std::string("0201102400c800"));
        QTRY_COMPARE(MainScene::itemIn(scene().pinRow("Pin Output"), "pickerShown")->property("text").toString(),
                     QString("16"));

        // The same chip again says nothing; nor does one on which every pin exists.
        notices.clear();
        state().receiveChunk(DeviceSimulator::keyReply(board));
        board.chip = QStringLiteral("ESP32");
        state().receiveChunk(DeviceSimulator::keyReply(board));
        QCOMPARE(state().ctype(), QString("ESP32"));
        QCOMPARE(notices.size(), 0);
        QTRY_VERIFY(!markOf(2)->isVisible());
    }

    // Upload goes on when only findings are left, and says how many there are.
    void uploadWithFindingsTellsHowMany()
    {
        start({itemOf("0201050d00c800", "Kitchen"), itemOf("0201040d00c800", "Hall")}, "ESP8266");
        QSignalSpy notices(&state(), &ConfigState::notice);
        QSignalSpy errors(&state(), &ConfigState::errorDialog);
        state().upload();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QString("1 pin warning: see the marked cards"));
        // It went on: without a device it ends where an upload without findings ends.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QString("Device Not Connected!"));

        // A list without findings gets no notice; a refused one only its refusal.
        state().Callback("0201040e00c800", 1);
        notices.clear();
        state().upload();
        QCOMPARE(notices.size(), 0);
        state().Callback("0201050e00c800", 1);
        errors.clear();
        state().upload();
        QCOMPARE(notices.size(), 0);
        QCOMPARE(errors.at(0).at(0).toString(), QString("You Use Same Gpios(pin) Try Change!!"));
    }

    // A long list opens with the current value in view and scrolls with the wheel and the arrow keys;
    // Escape closes the sheet after a choice as before one.
    void dropDownsWorkLikeDesktopLists()
    {
        start({itemOf("0201100d00c800", "Far down")}, "ESP32");
        QObject *sheet = scene().openPinEditorOn(0);
        QVERIFY(sheet);
        QObject *menu = openMenu("Pin Output");
        QVERIFY(menu);
        QQuickItem *list = optionList(menu);
        QVERIFY(list);
        // 16 is entry 21 of 26: beyond the first screenful, yet current and in view.
        QCOMPARE(list->property("currentIndex").toInt(), 21);
        QQuickItem *current = list->property("currentItem").value<QQuickItem *>();
        QVERIFY(current);
        const qreal top = list->property("contentY").toReal();
        QVERIFY(current->y() >= top && current->y() + current->height() <= top + list->height());

        // The mouse wheel scrolls the list, up and back down.
        scene().wheel(list, 3);
        QTRY_VERIFY(list->property("contentY").toReal() < top - 40);
        QTRY_VERIFY(!list->property("moving").toBool());
        const qreal scrolledUp = list->property("contentY").toReal();
        scene().wheel(list, -1);
        QTRY_VERIFY(list->property("contentY").toReal() > scrolledUp);

        // Arrow keys move the highlight and keep it in view.
        for (int i = 0; i < 4; ++i)
            scene().key(Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 25);
        QTRY_VERIFY(list->property("atYEnd").toBool());

        // Return takes the highlighted option ("15").
        scene().key(Qt::Key_Up);
        // The redraw after the choice rebuilds the rows, menu and all.
        QPointer<QObject> shownMenu(menu);
        scene().key(Qt::Key_Return);
        QTRY_COMPARE(state().data().at(0).value("data"), std::string("02010f0d00c800"));
        QTRY_VERIFY(!shownMenu || !shownMenu->property("visible").toBool());
        QVERIFY(sheet->property("visible").toBool());
        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(sheet));
    }

    // The NTC's "Resistor Value" offers only what the item can store.
    void ntcOffersOnlyStorableValues()
    {
        start({itemOf("0b0111070211", "Boiler")}, "ESP8266");
        QVERIFY(scene().openPinEditorOn(0));
        QObject *menu = openMenu("Resistor Value");
        QVERIFY(menu);
        const QStringList options = menu->property("options").toStringList();
        QCOMPARE(options.size(), 51);
        QCOMPARE(options.last(), QString("25000"));
    }
};

QTEST_MAIN(TestPinSafety)
#include "test_pinsafety.moc"
