// Backup export and import: the saved work as a file, and a bad file never replacing it; a
// board that answered keeps its identity through an import.
#include "addpin.h"
#include "bytelayout.h"
#include "configstate.h"
#include "devicesimulator.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "itemsjson.h"
#include "preferencekeys.h"
#include "qtserialport.h"
#include "registrytext.h"
#include "saveddata.h"
#include "testfiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// WriteOnly truncates, so a path used before gets exactly these bytes. The file closes, and so is
// flushed, when the QFile goes out of scope, before any import reads it. A failed QVERIFY here
// marks the test as failed but returns only from this helper.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A record as another computer saved it.
SavedRecord otherComputersRecord()
{
    SavedRecord work;
    // Both items are built with their defaults and so share a pin. That does for an import; the
    // test that uploads cuts the list to one.
    work.data = {createItem(kind::dht, "ESP32"), createItem(kind::relay, "ESP32")};
    work.name = "Lab";
    work.icon = "12";
    work.companyname = "ACME";
    // Differs from the ESP8266 a fresh state starts with, so a test can tell whether the chip type
    // came from the record.
    work.ctype = "ESP32";
    work.macaddress = "24:6F:28:AA:BB:CC";
    work.deviceid = "77";
    work.devicekey = "a1b2";
    work.onlinemode = false;
    work.selectedBaudRate = "460800";
    work.hash = "0f0f";
    return work;
}

// Goes through savedDataJson, the text form the import reads. Each call must give the same bytes,
// because one call writes the file and another is the expected stored text.
QByteArray otherComputersWork()
{
    return QByteArray::fromStdString(savedDataJson(otherComputersRecord()));
}

} // namespace

// Each test starts with a new state, an empty store and no queued dialog answers. The temporary
// folder lives as long as the whole class, so files left by one test are still there for the next.
class TestBackup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakePreferenceStore m_prefs;
    // Tests push the path to pick onto answers before the call that opens a dialog, one for each
    // dialog. With nothing queued the dialog counts as cancelled. What was requested is kept in
    // asked, with a save: or open: prefix.
    FakeFileDialogs m_dialogs;
    QtSerialPortProvider m_ports;
    std::unique_ptr<DeviceSimulator> m_board;
    // Holds pointers to the fakes and the port provider above, so it has to be destroyed before
    // them.
    std::unique_ptr<ConfigState> m_state;
    std::unique_ptr<QSignalSpy> m_notices;

    ConfigState &state() { return *m_state; }
    // Empty when no notice has come, so a comparison fails with a readable difference instead of
    // reading past the end of the list.
    QString lastNotice() const { return m_notices->isEmpty() ? QString() : m_notices->last().at(0).toString(); }

private slots:
    void init()
    {
        m_prefs = FakePreferenceStore{};
        m_dialogs = FakeFileDialogs{};
        PlatformServices services;
        services.preferences = &m_prefs;
        services.fileDialogs = &m_dialogs;
        services.serial = &m_ports;
        m_state = std::make_unique<ConfigState>(services);
        // Attached once the state is built, so the counts cover only notices sent after
        // construction.
        m_notices = std::make_unique<QSignalSpy>(m_state.get(), &ConfigState::notice);
    }
    void cleanup()
    {
        m_notices.reset();
        // The state goes before the board, as it may still have the simulator's port open when a
        // test failed before its closePort. QtTest runs cleanup after failed tests too.
        m_state.reset();
        m_board.reset();
    }

    void exportWithNothingSavedWritesNoFile()
    {
        state()._exportCache();
        QCOMPARE(lastNotice(), QString("No cached data to export"));
        // The check for saved data comes before the dialog: the user isn't asked for a path when
        // there is nothing to write.
        QVERIFY(m_dialogs.asked.isEmpty());
    }

    void exportProposesTheDeviceName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("named") << "Lab" << "save:Lab_backup.json";
        QTest::newRow("no name") << "" << "save:backup_backup.json";
        // Both kinds of slash become an underscore, so a/b\c gives a_b_c and the name cannot point
        // into another folder.
        QTest::newRow("separators") << "a/b\\c" << "save:a_b_c_backup.json";
    }
    void exportProposesTheDeviceName()
    {
        QFETCH(QString, name);
        QFETCH(QString, proposed);
        // Puts something in the store to export. The record has no name in it, so the proposed
        // file name must come from the name set on the state.
        m_prefs.values.insert(preferencekeys::dataseved, "{}");
        state().setNameText(name);
        state()._exportCache();
        QCOMPARE(m_dialogs.asked, QStringList{proposed});
        QCOMPARE(m_notices->size(), 0);   // cancelled: no message
    }

    // What is exported is the record as last saved, byte for byte; imported on another
    // computer it restores every field and is stored as it stands.
    void roundTripBetweenComputers()
    {
        state().setNameText("Desk");
        // Adding an item is what stores the record, here with the name Desk. A name set afterwards
        // stays on screen only, which is how the test tells the saved text from the current state.
        state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::fan))));
        state().setNameText("changed since");   // not saved, not exported
        const QByteArray saved = m_prefs.values.value(preferencekeys::dataseved).toUtf8();
        const QString path = m_dir.filePath("exported.json");
        m_dialogs.answers << path;
        state()._exportCache();
        QCOMPARE(lastNotice(), QString("Cache exported successfully"));
        QCOMPARE(readAll(path), saved);

        writeFile(path, otherComputersWork());
        m_dialogs.answers << path;
        // Created just before the import so that earlier edits don't count. The import must
        // refresh the editors once for the whole record, not once per field.
        QSignalSpy editors(&state(), &ConfigState::editorsChanged);
        state()._importCache();
        QCOMPARE(m_dialogs.asked.last(), QString("open:.json"));
        QCOMPARE(lastNotice(), QString("Cache imported successfully"));
        QCOMPARE(m_prefs.values.value(preferencekeys::dataseved).toUtf8(), otherComputersWork());
        QCOMPARE(state().data().size(), std::size_t(2));
        QCOMPARE(state().data()[0].value("data"), std::string("0001050d0b0500"));
        QCOMPARE(state().name(), QString("Lab"));
        QCOMPARE(state().icon(), QString("12"));
        QCOMPARE(state().companyname(), QString("ACME"));
        QCOMPARE(state().ctype(), QString("ESP32"));
        QCOMPARE(state().macaddress(), QString("24:6F:28:AA:BB:CC"));
        QCOMPARE(state().deviceid(), QString("77"));
        QCOMPARE(state().devicekey(), QString("a1b2"));
        QVERIFY(!state().onlinemode());
        QCOMPARE(state().selectedBaudRate(), QString("460800"));
        QCOMPARE(state().hash(), QString("0f0f"));
        QCOMPARE(state().nameEditor(), QString("Lab"));
        QCOMPARE(state().companyEditor(), QString("ACME"));
        QCOMPARE(editors.size(), 1);
    }

    // A field that is absent or null keeps its current value: ctype is null and stays ESP8266. An
    // empty list is a value, so "data": [] removes the relay added first.
    void importKeepsFieldsTheFileDoesNotHave()
    {
        state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
        const QString path = m_dir.filePath("partial.json");
        // Pretty-printed text is stored as it stands, too.
        const QByteArray text = "{\n  \"icon\": \"3\",\n  \"name\": \"Only name\",\n  \"companyname\": \"C\",\n"
                                "  \"data\": [],\n  \"ctype\": null\n}\n";
        writeFile(path, text);
        m_dialogs.answers << path;
        state()._importCache();
        QCOMPARE(lastNotice(), QString("Cache imported successfully"));
        QCOMPARE(state().name(), QString("Only name"));
        QCOMPARE(state().ctype(), QString("ESP8266"));
        QCOMPARE(state().macaddress(), QString());
        QVERIFY(state().data().empty());
        QCOMPARE(m_prefs.values.value(preferencekeys::dataseved), QString::fromUtf8(text));
    }

    // Each row gives the file's bytes and a piece of text the notice must contain, so a file
    // refused for the wrong reason fails too.
    void badFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reasonHas");
        QTest::newRow("not json") << QByteArray("{\"data\": [") << "not JSON";
        QTest::newRow("empty") << QByteArray() << "not JSON";
        QTest::newRow("array") << QByteArray("[]") << "JSON array";
        QTest::newRow("wrong member type") << QByteArray(R"({"icon":"1","name":"N","data":{}})") << "\"data\"";
        QTest::newRow("onlinemode as text")
                << QByteArray(R"({"icon":"1","name":"N","companyname":"C","data":[],"ctype":"ESP32","onlinemode":"true"})")
                << "\"onlinemode\"";
        // The number under Max is the wrong type, and the expected reason names "data". The file
        // has no icon or name either, but that is not the reason looked for.
        QTest::newRow("item member not text") << QByteArray(R"({"data":[{"data":"0201","Max":100}]})") << "\"data\"";
        // Stored, these would bring nothing back at the next start.
        QTest::newRow("only a chip type") << QByteArray(R"({"ctype":"ESP32"})") << "could not be restored from it: \"icon\" is missing";
        QTest::newRow("no item list") << QByteArray(R"({"icon":"1","name":"N","companyname":"C"})") << "\"data\" is missing";
        // The length is given because the first byte is zero: without it the array would end there
        // and repeat the empty row.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3) << "not JSON";
        QTest::newRow("missing file") << QByteArray() << "cannot read";
    }
    void badFileChangesNothing()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reasonHas);
        state().setNameText("Mine");
        state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
        const QString saved = m_prefs.values.value(preferencekeys::dataseved);
        const QString path = m_dir.filePath("bad.json");
        // This row and the empty one carry the same bytes. Only the tag separates a file of no
        // length, which is not JSON, from a path that cannot be read.
        if (QString(QTest::currentDataTag()) != "missing file")
            writeFile(path, file);
        m_dialogs.answers << path;
        QSignalSpy redraws(&state(), &ConfigState::changed);
        state()._importCache();
        QVERIFY2(lastNotice().startsWith("Invalid backup file: "), qPrintable(lastNotice()));
        QVERIFY2(lastNotice().contains(reasonHas), qPrintable(lastNotice()));
        QCOMPARE(m_prefs.values.value(preferencekeys::dataseved), saved);
        QCOMPARE(state().name(), QString("Mine"));
        QCOMPARE(state().icon(), QString("5"));
        QCOMPARE(state().ctype(), QString("ESP8266"));
        QCOMPARE(state().data().size(), std::size_t(1));
        // A refused file must not even cause a redraw; the spy was attached after the setup, so
        // its edits aren't counted.
        QCOMPARE(redraws.size(), 0);
        // The rows share one path, and the missing file row needs it to be absent.
        QFile::remove(path);
    }

    void cancelledImportDoesNothing()
    {
        state()._importCache();
        QCOMPARE(m_notices->size(), 0);
        QVERIFY(m_prefs.values.isEmpty());
    }

    void unwritableExportIsReported()
    {
        m_prefs.values.insert(preferencekeys::dataseved, "{}");
        // The parent folders don't exist, so opening the file for writing fails. The notice gives
        // just the file name, x.json, followed by a reason that is not compared.
        m_dialogs.answers << m_dir.filePath("no/such/folder/x.json");
        state()._exportCache();
        QCOMPARE(m_notices->size(), 1);
        QVERIFY(lastNotice().startsWith("Cannot write x.json: "));
    }

    // A backup of another board imported while a board is connected: the list, names and
    // settings come back, the chip, id, MAC and key on screen stay the connected board's (the
    // notice says so), Undo brings back exactly the state before, and the next upload records
    // the connected board under its own id.
    void importWithABoardConnectedKeepsItsIdentity()
    {
        SimulatedDevice esp8266;
        // The backup says ESP32, so a chip type taken from the file by mistake would show.
        esp8266.chip = QStringLiteral("ESP8266");
        m_board = std::make_unique<DeviceSimulator>(esp8266);
        QVERIFY(m_board->start());
        // Refers to the simulator's own record, so it is valid only while m_board lives.
        const SimulatedDevice &board = m_board->device();
        state().choosePort(m_board->portPath());
        state().connectPort();
        QTRY_VERIFY_WITH_TIMEOUT(state().deviceConnected(), 20000);
        QCOMPARE(state().deviceid(), board.id);
        state().setNameText("Desk");
        state().saveincahe(); // the work as saved before the import
        const QString devicekey = state().devicekey();
        const QString storedBefore = m_prefs.values.value(preferencekeys::dataseved);
        // Flattens the fields and the item list into one list of strings, so a single comparison
        // shows whether Undo restored them all.
        const auto shown = [this] {
            return QStringList{state().name(), state().companyname(), state().icon(), state().ctype(),
                               state().macaddress(), state().deviceid(), state().devicekey(),
                               state().selectedBaudRate(), state().hash(), state().onlinemode() ? "online" : "offline",
                               QString::fromStdString(compactJson(itemsToJson(state().data())))};
        };
        const QStringList before = shown();

        // One item: the upload refuses two on one pin.
        SavedRecord otherBoard = otherComputersRecord();
        otherBoard.data.resize(1);
        const QByteArray backup = QByteArray::fromStdString(savedDataJson(otherBoard));
        const QString path = m_dir.filePath("other-board.json");
        writeFile(path, backup);
        m_dialogs.answers << path;
        state()._importCache();
        QCOMPARE(lastNotice(), QString("Cache imported successfully; the connected board keeps its own chip type, "
                                       "device id, MAC address and key"));
        QCOMPARE(state().data().size(), std::size_t(1));
        QCOMPARE(state().name(), QString("Lab"));
        QCOMPARE(state().companyname(), QString("ACME"));
        QCOMPARE(state().selectedBaudRate(), QString("460800"));
        QVERIFY(!state().onlinemode());
        QCOMPARE(state().ctype(), board.chip);
        QCOMPARE(state().deviceid(), board.id);
        QCOMPARE(state().macaddress(), board.mac);
        QCOMPARE(state().devicekey(), devicekey);
        // The store and the screen differ on purpose here: the stored text is the file unchanged,
        // with id 77 and ESP32, while the state shows the connected board's values.
        QCOMPARE(m_prefs.values.value(preferencekeys::dataseved).toUtf8(), backup);

        state().undo();
        QCOMPARE(shown(), before);
        // Undo has to put back the stored text as well as the screen, or the next start would load
        // the imported record.
        QCOMPARE(m_prefs.values.value(preferencekeys::dataseved), storedBefore);

        m_dialogs.answers << path;
        state()._importCache();
        const QString folder = QDir::currentPath();
        // The upload writes data.json to the current folder, so the test moves to the temporary
        // one for its duration.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QSignalSpy completions(&state(), &ConfigState::completionDialog);
        QSignalSpy errors(&state(), &ConfigState::errorDialog);
        state().upload();
        // Waits for whichever dialog comes first, so a refused upload ends the wait at once and
        // the next check prints its message.
        QTRY_COMPARE_WITH_TIMEOUT(completions.size() + errors.size(), 1, 20000);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
        const QByteArray recorded = readAll(m_dir.filePath("data.json"));
        QDir::setCurrent(folder);
        // Upload times vary from run to run and are stripped first. The id must be the connected
        // board's, not 77, and the member called mac is compared with the device key, not the MAC
        // address.
        QCOMPARE(withoutUploadTimes(recorded),
                 QStringLiteral(R"([{"id":"%1","hash":"%2","mac":"%3"}])").arg(board.id, state().hash(), devicekey));
        state().closePort();
    }
};

QTEST_MAIN(TestBackup)
#include "test_backup.moc"
