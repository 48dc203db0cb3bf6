// Undo in the real scene: Clean, removing an item, loading a configuration file over a list
// and importing a backup each offer "Undo" on their notice and on Ctrl+Z, which bring the
// list, the device details and the stored record back exactly; the next change ends it.
#include "addpin.h"
#include "bytelayout.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "itemsjson.h"
#include "mainscene.h"
#include "noticequeue.h"
#include "preferencekeys.h"
#include "saveddata.h"
#include "testfiles.h"
#include "zozfile.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

// The stored record as an older program wrote it: spaced out and in its own key order, so a
// record written anew would differ from it.
const QString storedRecord = QStringLiteral(R"({ "name": "Hall", "data": [
  {"data": "0201050d00c800", "name": "Kitchen", "Icon": "1"},
  {"data": "0201040d00c800", "name": "Garden", "Icon": "66"},
  {"data": "0201120d00c800", "name": "Kitchen", "Icon": "1"} ],
  "icon": "12", "companyname": "ACME", "ctype": "ESP32", "macaddress": "24:0A:C4:00:00:01",
  "deviceid": "4242", "devicekey": "34323432", "onlinemode": false, "selectedBaudRate": "460800",
  "hash": "abcd" })");

// Everything Undo must bring back, as one comparable text.
QStringList shownWork(ConfigState &state)
{
    QStringList fields{state.name(),      state.companyname(), state.icon(),     state.ctype(),
                       state.macaddress(), state.deviceid(),    state.devicekey(), state.selectedBaudRate(),
                       state.hash(),      state.onlinemode() ? "online" : "offline",
                       state.nameEditor(), state.companyEditor()};
    fields << QString::fromStdString(compactJson(itemsToJson(state.data())));
    return fields;
}

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakePreferenceStore m_prefs;
    FakeFileDialogs m_dialogs;
    std::unique_ptr<MainScene> m_scene;

    MainScene &scene() { return *m_scene; }
    ConfigState &state() { return m_scene->state(); }
    NoticeQueue *notices() { return qobject_cast<NoticeQueue *>(scene().object("noticeQueue")); }
    QQuickItem *undoButton() { return scene().shown("noticeAction"); }
    QString stored() const { return m_prefs.values.value(preferencekeys::dataseved); }

    // A configuration file of one item, sealed as the program seals it.
    QString zozFile()
    {
        const ItemList items{createItem(kind::fan, "ESP32")};
        const QByteArray key = state().settings().zozKey;
        const QByteArray iv = state().settings().zozIv;
        const auto sealed = encryptString(compactJson(itemsToJson(items)), std::string_view(key.constData(), key.size()),
                                          std::string_view(iv.constData(), iv.size()));
        const QString path = m_dir.filePath("other.zoz");
        return sealed && writeAll(path, QByteArray::fromStdString(*sealed)) ? path : QString();
    }

    // A backup of other work, made for another device.
    QString backupFile()
    {
        SavedRecord work;
        work.data = {createItem(kind::dht, "ESP8266")};
        work.name = "Lab";
        work.icon = "3";
        work.companyname = "Other";
        work.ctype = "ESP8266";
        work.macaddress = "5C:CF:7F:00:00:02";
        work.deviceid = "7";
        work.devicekey = "37";
        work.onlinemode = true;
        work.selectedBaudRate = "115200";
        work.hash = "ffff";
        const QString path = m_dir.filePath("other_backup.json");
        return writeAll(path, QByteArray::fromStdString(savedDataJson(work))) ? path : QString();
    }

    // Runs the action through the window as a user would.
    bool act(const QString &action)
    {
        if (action == "clean") {
            scene().click(scene().item("cleanAction"));
        } else if (action == "remove") {
            QMetaObject::invokeMethod(scene().object("itemList"), "offerRemoval", Q_ARG(int, 0));
            QObject *prompt = scene().object("removePrompt");
            if (!prompt || !MainScene::waitOpened(prompt))
                return false;
            scene().click(scene().shown("removeButton"));
            if (!MainScene::waitClosed(prompt))
                return false;
        } else if (action == "load") {
            m_dialogs.answers << zozFile();
            scene().click(scene().item("loadZozAction"));
        } else if (action == "import") {
            m_dialogs.answers << backupFile();
            scene().click(scene().item("importAction"));
        }
        return m_dialogs.answers.isEmpty();
    }

    void pressCtrlZ() { QTest::keyClick(scene().window(), Qt::Key_Z, Qt::ControlModifier); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        m_prefs = FakePreferenceStore{};
        m_prefs.values.insert(preferencekeys::dataseved, storedRecord);
        m_dialogs = FakeFileDialogs{};
        PlatformServices services;
        services.preferences = &m_prefs;
        services.fileDialogs = &m_dialogs;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
        QTRY_COMPARE(state().data().size(), std::size_t(3));
        // Start-up notices (no credential store here) are not part of the test.
        while (notices()->showing())
            notices()->dismiss();
        notices()->setDuration(60 * 60 * 1000);
    }
    void cleanup() { m_scene.reset(); }

    void undoBringsEverythingBack_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("itemsAfter");
        QTest::addColumn<QString>("how");
        const QStringList ways{"button", "ctrl+z", "ctrl+z after the notice"};
        for (const QString &how : ways) {
            QTest::addRow("clean, %s", qPrintable(how)) << "clean" << "Cleaned the list: 3 items removed" << 0 << how;
            QTest::addRow("remove, %s", qPrintable(how)) << "remove" << "Removed item 1 \"Kitchen\"" << 2 << how;
            QTest::addRow("load, %s", qPrintable(how)) << "load" << "Loaded other.zoz in place of 3 items" << 1 << how;
            QTest::addRow("import, %s", qPrintable(how)) << "import" << "Cache imported successfully" << 1 << how;
        }
    }
    void undoBringsEverythingBack()
    {
        QFETCH(QString, action);
        QFETCH(QString, notice);
        QFETCH(int, itemsAfter);
        QFETCH(QString, how);
        const QStringList before = shownWork(state());
        QCOMPARE(state().undoId(), 0);

        QVERIFY(act(action));
        QCOMPARE(int(state().data().size()), itemsAfter);
        QTRY_COMPARE(scene().item("noticeText")->property("text").toString(), notice);
        QTRY_VERIFY(undoButton());
        QCOMPARE(undoButton()->property("text").toString(), QString("Undo"));
        QVERIFY(state().undoId() != 0);

        if (how == "button") {
            scene().click(undoButton());
        } else {
            if (how == "ctrl+z after the notice")
                notices()->dismiss();
            pressCtrlZ();
        }
        QCOMPARE(shownWork(state()), before);
        // The record is the one stored before, to the byte, not one written anew.
        QCOMPARE(stored(), storedRecord);
        QCOMPARE(state().undoId(), 0);
        QTRY_VERIFY(!undoButton());
        QTRY_COMPARE(state().itemModel()->rowCount(), 3);
        QTRY_COMPARE(state().items().at(2).toMap().value("name").toString(), QString("Kitchen"));

        // Taken back once: a second Ctrl+Z does nothing more.
        pressCtrlZ();
        QCOMPARE(shownWork(state()), before);
    }

    // Only the last action can be undone: a newer one takes the button from the older
    // notice, and any later change ends it.
    void theNextChangeEndsTheUndo_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("an item added") << "add";
        QTest::newRow("an item renamed") << "rename";
        QTest::newRow("the device name typed") << "name";
        QTest::newRow("the mode switched") << "mode";
    }
    void theNextChangeEndsTheUndo()
    {
        QFETCH(QString, change);
        QVERIFY(act("remove"));
        QTRY_VERIFY(undoButton());
        if (change == "add")
            state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
        else if (change == "rename")
            state().setItemName(0, "Porch");
        else if (change == "name")
            state().setNameText("Hall 2");
        else
            scene().click(scene().item("onlineModeSwitch"));
        QCOMPARE(state().undoId(), 0);
        QTRY_VERIFY(!undoButton());
        const QStringList after = shownWork(state());
        pressCtrlZ();
        QCOMPARE(shownWork(state()), after);
        QCOMPARE(state().data().size(), change == "add" ? std::size_t(3) : std::size_t(2));
    }

    void aNewerActionTakesTheButton()
    {
        QVERIFY(act("remove"));
        const QString afterFirst = stored();
        QVERIFY(act("remove"));
        QCOMPARE(state().data().size(), std::size_t(1));
        // The first notice is still shown, without its button; the second waits with its own.
        QCOMPARE(scene().item("noticeText")->property("text").toString(), QString("Removed item 1 \"Kitchen\""));
        QTRY_VERIFY(!undoButton());
        notices()->dismiss();
        QCOMPARE(scene().item("noticeText")->property("text").toString(), QString("Removed item 1 \"Garden\""));
        QTRY_VERIFY(undoButton());
        scene().click(undoButton());
        // The second removal alone is taken back, and the record it replaced comes back.
        QCOMPARE(state().data().size(), std::size_t(2));
        QCOMPARE(stored(), afterFirst);
        QCOMPARE(state().undoId(), 0);
    }

    // Ctrl+Z pressed in the pin editor waits, as the notice's Undo does: the list does not
    // change under the open sheet, and the Undo is carried out as it closes, unless a choice
    // made in it changed the list, which ends the Undo.
    void ctrlZInThePinEditorActsOnceItCloses_data()
    {
        QTest::addColumn<bool>("choiceMade");
        QTest::newRow("nothing chosen") << false;
        QTest::newRow("a pin chosen") << true;
    }
    void ctrlZInThePinEditorActsOnceItCloses()
    {
        QFETCH(bool, choiceMade);
        const QStringList before = shownWork(state());
        QVERIFY(act("remove"));
        QTRY_VERIFY(undoButton());
        QObject *sheet = scene().openPinEditorOn(0);
        QVERIFY(sheet);
        QTRY_VERIFY(!undoButton());
        if (choiceMade) {
            QQuickItem *box = MainScene::itemIn(scene().pinRow("Input type"), "selectorsBox");
            scene().click(box);
            QObject *menu = box->findChild<QObject *>("selectorsMenu");
            QVERIFY(MainScene::waitOpened(menu));
            const std::string data = state().data().at(0).value("data");
            // "Switch" in place of "Push"; the sheet's rows are drawn anew, the menu with them.
            scene().click(scene().item("option_0"));
            QVERIFY(state().data().at(0).value("data") != data);
        }
        const QStringList inTheSheet = shownWork(state());
        pressCtrlZ();
        QCOMPARE(shownWork(state()), inTheSheet);
        QVERIFY(sheet->property("visible").toBool());

        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(sheet));
        if (choiceMade) {
            QCOMPARE(state().undoId(), 0);
            QCOMPARE(shownWork(state()), inTheSheet);
        } else {
            QTRY_COMPARE(shownWork(state()), before);
            QCOMPARE(stored(), storedRecord);
            QCOMPARE(state().undoId(), 0);
        }
        QTRY_VERIFY(!undoButton());
    }

    // A text field with the focus takes Ctrl+Z for its own text, in a dialog too: the list's
    // Undo is neither carried out nor kept for later, and stays for the next Ctrl+Z.
    void aTextFieldTakesCtrlZForItsText()
    {
        QVERIFY(act("remove"));
        const int undo = state().undoId();
        QObject *history = scene().openDeviceHistory();
        QVERIFY(history);
        QQuickItem *search = scene().shown("historySearchField");
        QVERIFY(search);
        scene().click(search);
        QVERIFY(search->hasActiveFocus());
        scene().type("S44");
        QCOMPARE(search->property("text").toString(), QString("S44"));
        pressCtrlZ();
        QVERIFY(search->property("text").toString() != QString("S44"));
        QCOMPARE(state().data().size(), std::size_t(2));

        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(history));
        scene().key(Qt::Key_Escape);
        QVERIFY(MainScene::waitClosed(scene().object("deviceDrawer")));
        QCOMPARE(state().data().size(), std::size_t(2));
        QCOMPARE(state().undoId(), undo);
        pressCtrlZ();
        QCOMPARE(state().data().size(), std::size_t(3));
    }

    // Clean of an empty list and a file loaded over an empty list lose nothing: no Undo.
    void nothingLostNothingOffered()
    {
        state().clean();
        const int cleaned = state().undoId();
        QVERIFY(cleaned != 0);
        while (notices()->showing())
            notices()->dismiss();
        state().clean();
        QCOMPARE(state().undoId(), cleaned);
        QVERIFY(!notices()->showing());
        QVERIFY(act("load"));
        QCOMPARE(state().data().size(), std::size_t(1));
        QCOMPARE(state().undoId(), 0);
        QVERIFY(!notices()->showing());
    }
};

QTEST_MAIN(TestUndo)
#include "test_undo.moc"
