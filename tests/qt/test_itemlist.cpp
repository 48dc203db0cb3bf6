// The item list in the real scene: the entries and their cards, the pin editor opened by a
// tap, and the removal offered by a long press. Every change must reach the saved work.
#include "addpin.h"
#include "bytelayout.h"
#include "fakepreferencestore.h"
#include "hex.h"
#include "mainscene.h"
#include "preferencekeys.h"
#include "saveddata.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

QString request(int kindCode)
{
    return QString::fromStdString(addRequestJson(*catalogueRow(kindCode)));
}

// Every text line a card draws, in order.
QStringList cardLines(QQuickItem *root)
{
    QStringList lines;
    if (!root)
        return lines;
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == QLatin1String("cardLine") || child->objectName() == QLatin1String("idLabel"))
            lines << child->property("text").toString();
        lines << cardLines(child);
    }
    return lines;
}

// What a screen reader says the item is.
QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

class TestItemList : public QObject
{
    Q_OBJECT

    FakePreferenceStore m_prefs;
    std::unique_ptr<MainScene> m_scene;

    MainScene &scene() { return *m_scene; }
    ConfigState &state() { return m_scene->state(); }

    ItemList storedItems() const
    {
        const auto restored = restoreAtStart(m_prefs.values.value(preferencekeys::dataseved).toStdString());
        return restored.values.data.value_or(ItemList{});
    }
    std::string dataOf(int index) const { return m_scene->state().data().at(std::size_t(index)).value("data"); }

    int entryCount() const
    {
        int count = 0;
        while (m_scene->entry(count))
            ++count;
        return count;
    }

    // The remove prompt is made at the first long press.
    bool promptShown()
    {
        QObject *prompt = scene().object("removePrompt");
        return prompt && prompt->property("visible").toBool();
    }

private slots:
    // Controls give their names to the accessibility layer only once it is active.
    void initTestCase() { QAccessible::setActive(true); }

    void init()
    {
        m_prefs = FakePreferenceStore{};
        PlatformServices services;
        services.preferences = &m_prefs;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
    }
    void cleanup() { m_scene.reset(); }

    // The list shows nothing for no items; its entries start below an empty strip 5 high.
    void listStartsWithTheStrip()
    {
        QCOMPARE(entryCount(), 0);
        state().callback(request(kind::relay));
        QQuickItem *list = scene().item("itemList");
        QTRY_VERIFY(scene().entry(0));
        QCOMPARE(scene().entry(0)->mapToItem(list, QPointF()).y(), 5.0);
        QCOMPARE(entryCount(), 1);
    }

    void cardsDrawTheirItems_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("presentation");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("relay") << "02010ec800c800" << true
                               << QStringList{"id:", "name:Relay", "HIGH OR LOW:Active_HIGH", "Pin Output:14",
                                              "PULL:Active_LOW", "LED:none", "Input:none", "S||P:Push"};
        QTest::newRow("alarm hub") << "14030d0d000500" << false << QStringList{"GPRS:active"};
        QTest::newRow("wifi led") << "09010201000500" << false
                                  << QStringList{"id:", "name:Wifi Led", "Pin Output:2", "Led State:ON When Wifi Connected",
                                                 "loop state:true", "LED WIFI FAIL Blink:false"};
        QTest::newRow("ir hub") << "0701020d000500" << true << QStringList{"Transmitter Pin:2", "Receiver Pin:13"};
    }

    void cardsDrawTheirItems()
    {
        QFETCH(QString, data);
        QFETCH(bool, presentation);
        QFETCH(QStringList, lines);
        state().callback(request(kind::relay));
        state().Callback(data, 0);
        QTRY_VERIFY(scene().entry(0));
        QQuickItem *card = MainScene::itemIn(scene().entry(0), "configcard");
        QVERIFY(card);
        QTRY_COMPARE(cardLines(card), lines);
        QCOMPARE(bool(MainScene::itemIn(card, "nameButton")), presentation);
        QCOMPARE(bool(MainScene::itemIn(card, "cardIcon")), presentation);
        // One tenth of the window high, the window's width at most.
        QCOMPARE(card->height(), scene().window()->height() / 10.0);
        QVERIFY(card->width() <= scene().window()->width());
    }

    // A kind without a template draws no card, yet its entry still opens the pin editor and
    // offers its removal.
    void emptyCardStillActs()
    {
        state().callback(request(kind::relay));
        state().Callback("0e01020304", 0);
        QQuickItem *card = MainScene::itemIn(scene().entry(0), "configcard");
        QVERIFY(!card);
        QObject *sheet = scene().openPinEditorOn(0);
        QVERIFY(sheet);
        QVERIFY(scene().pinRow("IN 1"));
        sheet->setProperty("visible", false);
        QVERIFY(MainScene::waitClosed(sheet));

        QVERIFY(scene().longPress(scene().entry(0), [this] { return promptShown(); }));
    }

    void pinEditorChoiceIsWrittenAndSaved()
    {
        state().callback(request(kind::relay));
        QObject *sheet = scene().openPinEditorOn(0);
        QVERIFY(sheet);
        QCOMPARE(scene().item("pinEditorTitle")->property("text").toString(), QString("Add Device"));
        QCOMPARE(sheet->property("height").toReal(), scene().window()->height() / 2.0);
        const QList<std::pair<QString, QString>> shown = {
            {"HIGH OR LOW", "Active_HIGH"}, {"Pin Output", "5"}, {"Pull Up OR Down For Input", "Active_LOW"},
            {"Input", "13"}, {"Input type", "Push"}, {"LED", "none"}};
        for (const auto &[label, value] : shown) {
            QQuickItem *row = scene().pinRow(label);
            QVERIFY2(row, qPrintable(label));
            QCOMPARE(row->property("shown").toString(), value);
        }

        QQuickItem *box = MainScene::itemIn(scene().pinRow("Input type"), "selectorsBox");
        scene().click(box);
        QObject *menu = box->findChild<QObject *>("selectorsMenu");
        QVERIFY(MainScene::waitOpened(menu));
        // The menu opens just below its box.
        QQuickItem *firstOption = scene().item("option_0");
        QVERIFY(firstOption);
        QVERIFY(firstOption->mapToScene({0, 0}).y() >= box->mapToScene({0, box->height()}).y() - 1);
        QCOMPARE(firstOption->property("text").toString(), QString("Switch"));
        scene().click(firstOption);

        QCOMPARE(dataOf(0), std::string("0201050d01c800"));
        QCOMPARE(storedItems().at(0).value("data"), std::string("0201050d01c800"));
        QTRY_COMPARE(scene().pinRow("Input type")->property("shown").toString(), QString("Switch"));
        QVERIFY(sheet->property("visible").toBool());
    }

    // A press on the card's own controls does not open the pin editor.
    void cardControlsDoNotOpenThePinEditor()
    {
        state().callback(request(kind::relay));
        QQuickItem *card = MainScene::itemIn(scene().entry(0), "configcard");
        scene().click(MainScene::itemIn(card, "nameButton"));
        QObject *dialog = scene().object("nameDialog");
        QVERIFY(MainScene::waitOpened(dialog));
        QObject *sheet = scene().object("pinEditor");
        QVERIFY(!sheet || !sheet->property("visible").toBool());
    }

    // A long press on the card's own controls offers the removal too, and the prompt names
    // the item; no presentation dialog opens.
    void longPressOnCardControlsOffersRemoval_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("name button") << "nameButton";
        QTest::newRow("icon") << "cardIcon";
    }

    void longPressOnCardControlsOffersRemoval()
    {
        QFETCH(QString, control);
        state().callback(request(kind::relay));
        state().setItemName(0, "Porch");
        QQuickItem *card = MainScene::itemIn(scene().entry(0), "configcard");
        QVERIFY(scene().longPress(MainScene::itemIn(card, control), [this] { return promptShown(); }));
        QCOMPARE(scene().item("removeName")->property("text").toString(), QString("Remove item 1 \"Porch\"?"));
        for (const char *dialog : {"nameDialog", "itemIconMenu"}) {
            QObject *opened = scene().object(dialog);
            QVERIFY(!opened || !opened->property("visible").toBool());
        }
    }

    void longPressRemovesAfterConfirmation()
    {
        for (int kind : {kind::relay, kind::dht, kind::remote, kind::fan, kind::lps})
            state().callback(request(kind));
        QTRY_COMPARE(entryCount(), 5);
        auto shown = [this] { return promptShown(); };

        // A tap outside the icon closes the prompt; nothing changes, nothing is written.
        const int writes = m_prefs.writes;
        QVERIFY(scene().longPress(scene().entry(2), shown));
        QObject *prompt = scene().object("removePrompt");
        QVERIFY(MainScene::waitOpened(prompt));
        scene().clickAt({10, scene().window()->height() - 10.0});
        QVERIFY(MainScene::waitClosed(prompt));
        QCOMPARE(state().data().size(), std::size_t(5));
        QCOMPARE(m_prefs.writes, writes);

        QVERIFY(scene().longPress(scene().entry(2), shown));
        QVERIFY(MainScene::waitOpened(prompt));
        QQuickItem *remove = scene().item("removeButton");
        scene().click(remove);
        QVERIFY(MainScene::waitClosed(prompt));
        QCOMPARE(state().data().size(), std::size_t(4));
        QCOMPARE(storedItems(), state().data());

        // The former item 3 is now at index 2, and its entry edits it.
        QTRY_COMPARE(entryCount(), 4);
        QObject *sheet = scene().openPinEditorOn(2);
        QVERIFY(sheet);
        QCOMPARE(sheet->property("index").toInt(), 2);
        QVERIFY(scene().pinRow("analog pin control"));
    }

    // Every entry shows a remove button, named by its item's position, an empty card's entry
    // too; it asks first, Cancel keeps the item, and the prompt's remove removes and saves.
    void theRemoveButtonAsksThenRemoves()
    {
        for (int kind : {kind::relay, kind::relay, kind::dht})
            state().callback(request(kind));
        state().Callback("0e01020304", 2); // no template: no card
        state().Callback("0201040d00c800", 1);
        state().setItemName(0, "Switch");
        state().setItemName(1, "Switch");
        QTRY_COMPARE(entryCount(), 3);
        for (int index = 0; index < 3; ++index) {
            QQuickItem *button = MainScene::itemIn(scene().entry(index), "removeEntryButton");
            QVERIFY(button && button->isVisible() && button->width() > 0 && button->height() > 0);
            QCOMPARE(accessibleName(button), QString("Remove item %1").arg(index + 1));
        }
        QVERIFY(!MainScene::itemIn(scene().entry(2), "configcard"));
        QObject *prompt = scene().object("removePrompt");
        const int writes = m_prefs.writes;

        scene().click(MainScene::itemIn(scene().entry(1), "removeEntryButton"));
        prompt = scene().object("removePrompt");
        QVERIFY(MainScene::waitOpened(prompt));
        QCOMPARE(scene().shown("removeName")->property("text").toString(), QString("Remove item 2 \"Switch\"?"));
        scene().click(scene().shown("removeCancelButton"));
        QVERIFY(MainScene::waitClosed(prompt));
        QCOMPARE(state().data().size(), std::size_t(3));
        QCOMPARE(m_prefs.writes, writes);

        const std::string second = dataOf(1);
        QVERIFY(dataOf(0) != second);
        scene().click(MainScene::itemIn(scene().entry(1), "removeEntryButton"));
        QVERIFY(MainScene::waitOpened(prompt));
        scene().click(scene().shown("removeButton"));
        QVERIFY(MainScene::waitClosed(prompt));
        QCOMPARE(state().data().size(), std::size_t(2));
        QVERIFY(dataOf(0) != second && dataOf(1) == "0e01020304");
        QCOMPARE(storedItems(), state().data());

        // The entry without a card goes the same way.
        scene().click(MainScene::itemIn(scene().entry(1), "removeEntryButton"));
        QVERIFY(MainScene::waitOpened(prompt));
        scene().click(scene().shown("removeButton"));
        QVERIFY(MainScene::waitClosed(prompt));
        QTRY_COMPARE(entryCount(), 1);
    }

    // The prompt reads the same whichever way it was asked for: the remove button, a long
    // press, or Delete on the entry reached with the keyboard.
    void thePromptReadsTheSameEveryWay_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a name of its own") << QStringList{"Porch", "Switch"} << "Remove item 2 \"Switch\"?";
        QTest::newRow("two of a name") << QStringList{"Switch", "Switch"} << "Remove item 2 \"Switch\"?";
        QTest::newRow("unnamed") << QStringList{"Porch", ""} << "Remove item 2 \"Relay\"?";
    }
    void thePromptReadsTheSameEveryWay()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        for (int index = 0; index < names.size(); ++index) {
            state().callback(request(kind::relay));
            state().setItemName(index, names.at(index));
        }
        QTRY_COMPARE(entryCount(), 2);
        QQuickItem *entry = scene().entry(1);
        const QStringList ways{"button", "long press", "Delete"};
        for (const QString &way : ways) {
            if (way == "button") {
                scene().click(MainScene::itemIn(entry, "removeEntryButton"));
            } else if (way == "long press") {
                QVERIFY(scene().longPress(entry, [this] { return promptShown(); }));
            } else {
                entry->forceActiveFocus(Qt::TabFocusReason);
                QVERIFY(entry->hasActiveFocus());
                scene().key(Qt::Key_Delete);
            }
            QObject *prompt = scene().object("removePrompt");
            QVERIFY2(prompt && MainScene::waitOpened(prompt), qPrintable(way));
            QCOMPARE(scene().shown("removeName")->property("text").toString(), expected);
            scene().key(Qt::Key_Escape);
            QVERIFY(MainScene::waitClosed(prompt));
        }
        QCOMPARE(state().data().size(), std::size_t(2));
    }

    // Cancel is the prompt's default: Return or Enter press it when the prompt opens and
    // keep the item; moved to the remove button, they press that one.
    void returnPressesTheSafeButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void returnPressesTheSafeButton()
    {
        QFETCH(int, key);
        state().callback(request(kind::relay));
        state().callback(request(kind::dht));
        QTRY_COMPARE(entryCount(), 2);
        QMetaObject::invokeMethod(scene().object("itemList"), "offerRemoval", Q_ARG(int, 0));
        QObject *prompt = scene().object("removePrompt");
        QVERIFY(MainScene::waitOpened(prompt));
        QTRY_VERIFY(scene().shown("removeCancelButton")->hasActiveFocus());
        scene().key(key);
        QVERIFY(MainScene::waitClosed(prompt));
        QCOMPARE(state().data().size(), std::size_t(2));

        QMetaObject::invokeMethod(scene().object("itemList"), "offerRemoval", Q_ARG(int, 0));
        QVERIFY(MainScene::waitOpened(prompt));
        QTRY_VERIFY(scene().shown("removeCancelButton")->hasActiveFocus());
        scene().key(Qt::Key_Tab);
        QVERIFY(scene().shown("removeButton")->hasActiveFocus());
        scene().key(key);
        QVERIFY(MainScene::waitClosed(prompt));
        QCOMPARE(state().data().size(), std::size_t(1));
    }

    void removingTheLastItemSavesAnEmptyList()
    {
        state().callback(request(kind::relay));
        QVERIFY(scene().longPress(scene().entry(0), [this] { return promptShown(); }));
        QObject *prompt = scene().object("removePrompt");
        QVERIFY(MainScene::waitOpened(prompt));
        scene().click(scene().item("removeButton"));
        QTRY_COMPARE(entryCount(), 0);
        QVERIFY(m_prefs.values.contains(preferencekeys::dataseved));
        QVERIFY(storedItems().empty());
    }

    // A long list makes the entries in view only, and any entry once scrolled to.
    void longListMakesTheEntriesInView()
    {
        for (int i = 0; i < 60; ++i)
            state().callback(request(kind::relay));
        QTRY_VERIFY(scene().item("itemEntry_0"));
        const auto made = [this] {
            int count = 0;
            for (QQuickItem *child : scene().item("itemList")->findChildren<QQuickItem *>())
                count += child->objectName().startsWith(QLatin1String("itemEntry_"));
            return count;
        };
        QVERIFY(made() < 30);
        QVERIFY(scene().entry(59));
        QVERIFY(made() < 30);
        QCOMPARE(MainScene::itemIn(scene().entry(59), "configcard")->property("item").toMap().value("data").toString(),
                 QString::fromStdString(dataOf(59)));
    }

    // Scrolled to its end, the list shows its last entry, remove button and all, above the
    // Upload button, which floats over the list's bottom right corner.
    void theLastEntryScrollsClearOfTheUploadButton()
    {
        for (int i = 0; i < 20; ++i)
            state().callback(request(kind::relay));
        QTRY_COMPARE(scene().item("itemList")->property("count").toInt(), 20);
        QQuickItem *list = scene().item("itemList");
        QMetaObject::invokeMethod(list, "forceLayout");
        QTRY_VERIFY(list->property("contentHeight").toReal() > list->height());
        // The wheel turned down as far as it goes, until the list has come to rest.
        for (int turn = 0; turn < 10 && !list->property("atYEnd").toBool(); ++turn) {
            scene().wheel(list, -10);
            QTRY_VERIFY(!list->property("moving").toBool());
        }
        QVERIFY(list->property("atYEnd").toBool());
        QQuickItem *last = scene().item("itemEntry_19");
        QVERIFY(last);
        QQuickItem *upload = scene().item("uploadButton");
        QVERIFY(last->mapRectToScene(last->boundingRect()).bottom()
                <= upload->mapRectToScene(upload->boundingRect()).top());
    }

    // A redraw for a field other than the items leaves the entries as they are.
    void otherRedrawsKeepTheEntries()
    {
        state().callback(request(kind::relay));
        QPointer<QQuickItem> before = scene().entry(0);
        QVERIFY(before);
        state().setOnlinemode(false);
        state().setIcon("7");
        QCOMPARE(scene().entry(0), before.data());
        state().callback(request(kind::dht));
        QTRY_COMPARE(entryCount(), 2);
        QCOMPARE(scene().entry(0), before.data());

        // A change to one item redraws that entry only, and within it only the texts that
        // changed: its button stays the same control.
        QPointer<QQuickItem> second = scene().entry(1);
        const auto nameButton = [this] {
            return MainScene::itemIn(MainScene::itemIn(scene().entry(0), "configcard"), "nameButton");
        };
        QPointer<QQuickItem> button = nameButton();
        QVERIFY(button);
        state().setItemName(0, "Porch");
        QTRY_COMPARE(nameButton()->property("text").toString(), QString("Porch"));
        QCOMPARE(nameButton(), button.data());
        QCOMPARE(scene().entry(0), before.data());
        QCOMPARE(scene().entry(1), second.data());

        // A new pin shows on the same card.
        const QStringList linesBefore = cardLines(scene().entry(0));
        auto bytes = *hexStringToList(dataOf(0));
        bytes[pos::mainPin] = bytes[pos::mainPin] == 5 ? 4 : 5;
        state().Callback(QString::fromStdString(byteListToHexString(bytes)), 0);
        QTRY_VERIFY(cardLines(scene().entry(0)) != linesBefore);
        QCOMPARE(nameButton(), button.data());
    }
};

QTEST_MAIN(TestItemList)
#include "test_itemlist.moc"
