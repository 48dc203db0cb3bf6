// The device history in the real scene: opened from the drawer, the devices of data.json
// newest first, the search, Export CSV, a registry it cannot read, and a device recorded by
// an upload to the simulator while the view is open.
#include "addpin.h"
#include "bytelayout.h"
#include "commands.h"
#include "devicehistorymodel.h"
#include "devicesimulator.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "historyview.h"
#include "mainscene.h"
#include "qtserialport.h"
#include "testfiles.h"
#include "testpaths.h"

#include <sys/stat.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// References the QML module's static plugin so that it is linked into this executable; without it
// the scene's QML types could be missing at run time.
Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

const QString quotedId = QStringLiteral("bench \"B\", line 2");

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

    FakePreferenceStore m_prefs;
    // Takes the place of the native dialogs: the tests queue paths in `answers` and read back what
    // was requested from `asked`.
    FakeFileDialogs m_dialogs;
    QtSerialPortProvider m_ports;
    // The process's current directory during a test, so the data.json the scene works with is the
    // one at registry().
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<DeviceSimulator> m_device;
    // Declared after the preference, dialog and port objects whose addresses it receives, so even
    // plain member destruction takes the scene down before them.
    std::unique_ptr<MainScene> m_scene;
    // Recorded once before the first test; cleanup() goes back here before the temporary directory
    // is deleted.
    QString m_startDir;

    MainScene &scene() { return *m_scene; }
    QString registry() const { return m_work->filePath("data.json"); }

    // Copies the fixture's bytes into the working directory, so an upload changes the copy and not
    // the file in the source tree. The tests call it before openHistory(), so the view's first
    // read finds it.
    bool putFixture()
    {
        return writeAll(registry(), readAll(testpaths::dataFile("history/data.json")));
    }

    DeviceHistoryModel *openHistory() { return historyview::open(scene()); }

    // The texts of the shown row's cells.
    QStringList rowTexts(int row)
    {
        // The order of these names fixes the order of the expected lists: id, MAC, hash, upload
        // time.
        return historyview::rowTexts(scene(), row, {"historyId", "historyMac", "historyHash", "historyUploaded"});
    }

    // A failing QVERIFY returns from this helper only: the failure is recorded, but the calling
    // test carries on with its next line.
    void search(const QString &text) { QVERIFY(historyview::search(scene(), text)); }

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }

    // Runs before each test function and again for each data row, so no row sees the registry, the
    // search text or the connection of the row before it.
    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        QVERIFY(QDir::setCurrent(m_work->path()));
        // The fakes are members and outlive a single test; assigning fresh ones drops queued
        // answers and recorded requests left by the previous row.
        m_prefs = FakePreferenceStore{};
        m_dialogs = FakeFileDialogs{};
        m_device = std::make_unique<DeviceSimulator>();
        QString error;
        QVERIFY2(m_device->start(&error), qPrintable(error));
        PlatformServices services;
        services.preferences = &m_prefs;
        services.serial = &m_ports;
        services.fileDialogs = &m_dialogs;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
    }
    // The order matters: the scene goes first because it was given pointers to the fakes and may
    // have the simulator's port open. The process then leaves the temporary directory before that
    // directory is removed.
    void cleanup()
    {
        m_scene.reset();
        m_device.reset();
        QDir::setCurrent(m_startDir);
        m_work.reset();
    }

    // Made on first use only; then the devices newest first, untimed ones last with "—",
    // each with the MAC its key carries ("—" for a key that carries none), and the file as
    // it was.
    void listsTheDevicesNewestFirst()
    {
        // The view does not exist until the history is opened for the first time, so looking it up
        // must find nothing here.
        QVERIFY(!scene().object("deviceHistoryView"));
        QVERIFY(putFixture());
        // Kept to compare with the file at the end: showing the list must not rewrite, reorder or
        // reformat it.
        const QByteArray before = readAll(registry());
        DeviceHistoryModel *model = openHistory();
        QVERIFY(model);
        // The fixture's times run from 2026-03-02 down to 2026-02-27; 1937840 has no time and so
        // comes after all of them.
        QCOMPARE(historyview::ids(*model), QStringList({quotedId, "2204511", "3100002", "1937840"}));
        QCOMPARE(scene().shown("historyStatus")->property("text").toString(), QString("4 devices"));
        QCOMPARE(scene().shown("historyMacHeader")->property("text").toString(), QString("MAC address"));
        // The time keeps its UTC reading: 2026-03-02T08:30:00Z in the file is shown as 2026-03-02
        // 08:30:00, with no shift to the local zone.
        QCOMPARE(rowTexts(0), QStringList({quotedId, "5C:CF:7F:C0:FF:03", "c0ffee", "2026-03-02 08:30:00"}));
        QCOMPARE(rowTexts(2), QStringList({"3100002", "—", "5e5e", "2026-02-27 23:59:59"}));
        QCOMPARE(rowTexts(3), QStringList({"1937840", "24:0A:C4:00:00:01", "9f2c44ab", "—"}));
        // The stored key is the hex of the text "1937840-24:0A:C4:00:00:01". The MAC cell shows
        // only the part after the id, while the model still hands out the whole key.
        QCOMPARE(model->textAt(3, "devicekey"), QString::fromLatin1(QByteArray("1937840-24:0A:C4:00:00:01").toHex()));
        QCOMPARE(readAll(registry()), before);
    }

    void searchNarrowsTheRows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("status");
        // Matches the hashes AB77e0c1 and 9f2c44ab. Device 3100002 stays out although its stored
        // key is "ab:cd", because that key yields no MAC.
        QTest::newRow("hash or MAC, any case") << "ab" << QStringList({"2204511", "1937840"}) << "2 of 4 devices";
        QTest::newRow("MAC as the drawer shows it") << "24:0a:c4" << QStringList({"2204511", "1937840"})
                                                    << "2 of 4 devices";
        // The colon keeps the hash c0ffee from matching, so only the MAC 5C:CF:7F:C0:FF:03 can
        // produce this hit.
        QTest::newRow("MAC only") << "C0:FF" << QStringList({quotedId}) << "1 of 4 devices";
        QTest::newRow("id") << "193" << QStringList({"1937840"}) << "1 of 4 devices";
        // The stored keys are not shown, so their hex finds nothing.
        QTest::newRow("key's hex") << "3139333738" << QStringList() << "No device matches \u201c3139333738\u201d";
        // This is exactly the stored key of 3100002, but its MAC cell reads "—", and the search
        // goes by what the cell shows.
        QTest::newRow("key without a MAC") << "ab:cd" << QStringList() << "No device matches \u201cab:cd\u201d";
        QTest::newRow("nothing") << "zzz" << QStringList() << "No device matches \u201czzz\u201d";
    }
    void searchNarrowsTheRows()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QFETCH(QString, status);
        QVERIFY(putFixture());
        DeviceHistoryModel *model = openHistory();
        QVERIFY(model);
        search(text);
        QCOMPARE(model->search(), text);
        QCOMPARE(historyview::ids(*model), expected);
        QCOMPARE(scene().shown("historyStatus")->property("text").toString(), status);
        // Emptying the search must bring back all four devices: the search hides rows and does not
        // drop them from the model.
        search(QString());
        QCOMPARE(model->rowCount(), 4);
    }

    // The rows shown, quoted where needed, with data.json's members: "mac" is the stored key.
    // The notice names the file and says how many rows went. A file that cannot be written is told as well.
    void exportWritesTheRowsShown()
    {
        QVERIFY(putFixture());
        DeviceHistoryModel *model = openHistory();
        QVERIFY(model);
        // The spy must exist before the first click, since the checks below count the notices from
        // the first export onwards.
        QSignalSpy notices(&scene().state(), &ConfigState::notice);
        const QString all = m_work->filePath("all.csv");
        // Queued before the click, because the save dialog that the click opens takes its answer
        // from this list.
        m_dialogs.answers << all;
        scene().click(scene().shown("historyExportButton"));
        // One dialog was requested, a save dialog that proposes devices.csv as the file name.
        QCOMPARE(m_dialogs.asked, QStringList({"save:devices.csv"}));
        // Lines end in CRLF, the last one included. Times stay in their stored ISO form, and the
        // device without a time gets an empty field, not the "—" of the table, so its line ends in
        // a comma.
        QCOMPARE(readAll(all), QByteArray("id,mac,hash,uploaded\r\n"
                                          "\"bench \"\"B\"\", line 2\",42322d35433a43463a37463a43303a46463a30332d72657632,c0ffee,2026-03-02T08:30:00Z\r\n"
                                          "2204511,323230343531312d32343a30413a43343a41423a37373a3032,AB77e0c1,2026-03-01T14:05:09Z\r\n"
                                          "3100002,ab:cd,5e5e,2026-02-27T23:59:59Z\r\n"
                                          "1937840,313933373834302d32343a30413a43343a30303a30303a3031,9f2c44ab,\r\n"));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.last().first().toString(), QString("Device history exported to all.csv: 4 rows"));

        // The search leaves 2204511 and 1937840, so this export must write two rows and report
        // two, in the order shown.
        search("ab");
        const QString some = m_work->filePath("some.csv");
        m_dialogs.answers << some;
        scene().click(scene().shown("historyExportButton"));
        QCOMPARE(readAll(some), QByteArray("id,mac,hash,uploaded\r\n"
                                           "2204511,323230343531312d32343a30413a43343a41423a37373a3032,AB77e0c1,2026-03-01T14:05:09Z\r\n"
                                           "1937840,313933373834302d32343a30413a43343a30303a30303a3031,9f2c44ab,\r\n"));
        QCOMPARE(notices.last().first().toString(), QString("Device history exported to some.csv: 2 rows"));

        // The parent folder does not exist, so opening the file fails. Only the start of the
        // notice is compared, because the reason after the colon is the system's own text.
        m_dialogs.answers << m_work->filePath("missing-folder/x.csv");
        scene().click(scene().shown("historyExportButton"));
        QCOMPARE(notices.size(), 3);
        QVERIFY2(notices.last().first().toString().startsWith("Cannot write x.csv: "),
                 qPrintable(notices.last().first().toString()));
        // A failed export must not create the folder it was missing.
        QVERIFY(!QFile::exists(m_work->filePath("missing-folder")));
    }

    // An empty list with the reason; the file stays as it was.
    void unreadableRegistryShowsAnEmptyList_data()
    {
        // The content doubles as a code: "/" makes data.json a folder, "|" makes it a named pipe,
        // empty creates nothing, and anything else is written to the file as it stands.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("status");
        QTest::newRow("missing") << QByteArray() << "No devices recorded yet: there is no data.json in ";
        QTest::newRow("an object") << QByteArray(R"({"id":"7"})")
                                   << "data.json cannot be read: it is not a list of devices";
        QTest::newRow("broken") << QByteArray(R"([{"id":"7",)") << "data.json cannot be read: it is not a list of devices";
        QTest::newRow("a folder") << QByteArray("/") << "data.json cannot be read: ";
        // A pipe would hold the reading thread for ever.
        QTest::newRow("a pipe") << QByteArray("|") << "data.json cannot be read: it is not a regular file";
        QTest::newRow("empty list") << QByteArray("[]") << "No devices recorded yet";
    }
    void unreadableRegistryShowsAnEmptyList()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, status);
        // Whatever stands at data.json must be in place before the view is opened, since opening
        // it triggers the read.
        if (content == "/")
            QVERIFY(QDir().mkdir(registry()));
        else if (content == "|")
            QCOMPARE(::mkfifo(QFile::encodeName(registry()).constData(), 0600), 0);
        else if (!content.isEmpty())
            QVERIFY(writeAll(registry(), content));
        DeviceHistoryModel *model = openHistory();
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 0);
        const QString shown = scene().shown("historyStatus")->property("text").toString();
        // Compared by its beginning, because some messages go on with text that differs by
        // machine, such as the folder's path after "there is no data.json in ".
        QVERIFY2(shown.startsWith(status), qPrintable(shown));
        // With no rows there is nothing to export, so the button is disabled in each of these
        // cases.
        QVERIFY(!scene().shown("historyExportButton")->isEnabled());
        // The pipe is only checked for existence; reading it here would block the test, as nothing
        // writes to it.
        if (content == "/")
            QVERIFY(QFileInfo(registry()).isDir());
        else if (content == "|")
            QVERIFY(QFileInfo(registry()).exists());
        else if (content.isEmpty())
            QVERIFY(!QFile::exists(registry()));
        else
            QCOMPARE(readAll(registry()), content);
        // Counts what lies in the working directory: nothing for the missing file, otherwise
        // data.json alone. A backup, a temporary file or a freshly created registry would raise
        // the number. QDir::System is needed for the pipe to be listed.
        QCOMPARE(QDir(m_work->path()).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot).size(),
                 content.isEmpty() ? 0 : 1);
    }

    // A device recorded while the view is open comes to the top: a new one as a new row; the
    // simulator's id in the fixture is its untimed device, which gains the new hash and a time.
    void uploadedDeviceAppears_data()
    {
        QTest::addColumn<bool>("fixture");
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<QString>("mac");
        // A known device keeps the key data.json has for it.
        QTest::newRow("new device") << false << 0 << ""; // "": the connected device's
        // The fixture already holds the simulator's id, so the count stays at 4 and the MAC is the
        // one from the stored key, not the one the device reports.
        QTest::newRow("known device") << true << 4 << "24:0A:C4:00:00:01";
    }
    void uploadedDeviceAppears()
    {
        QFETCH(bool, fixture);
        QFETCH(int, rowsBefore);
        QFETCH(QString, mac);
        if (fixture)
            QVERIFY(putFixture());
        ConfigState &state = scene().state();
        state.choosePort(m_device->portPath());
        state.connectPort();
        // The upload needs an identified device, and connecting runs through the event loop, so
        // the test waits here before it goes on.
        QTRY_VERIFY_WITH_TIMEOUT(state.deviceConnected(), 20000);
        state.setOnlinemode(false);
        // Adds one relay from the catalogue, so that there is a configuration to upload.
        state.callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
        // Opened before the upload on purpose: the row checked below can then only come from the
        // open view updating itself, not from its first read.
        DeviceHistoryModel *model = openHistory();
        QVERIFY(model);
        QCOMPARE(model->rowCount(), rowsBefore);
        // Created before upload() so that the signal cannot be missed.
        QSignalSpy recorded(&state, &ConfigState::deviceRecorded);
        state.upload();
        QTRY_COMPARE_WITH_TIMEOUT(recorded.size(), 1, 20000);
        // Polled, because the model may take in the new registry some time after deviceRecorded
        // was emitted. The remaining checks rely on this wait having succeeded.
        QTRY_COMPARE(model->textAt(0, "hash"), state.hash());
        // A known device is updated and moved to the top, so 4 stays 4; a new one takes the empty
        // list from 0 to 1.
        QCOMPARE(model->rowCount(), fixture ? 4 : 1);
        QCOMPARE(model->textAt(0, "deviceId"), state.deviceid());
        QCOMPARE(model->textAt(0, "mac"), mac.isEmpty() ? state.macaddress() : mac);
        if (mac.isEmpty()) {
            QCOMPARE(model->textAt(0, "devicekey"), state.devicekey());
            // The table and the drawer must show the same MAC text for the connected device.
            QCOMPARE(rowTexts(0).at(1), scene().item("macRow")->property("value").toString());
        }
        const QDateTime uploaded = QDateTime::fromString(model->textAt(0, "uploaded"), Qt::ISODate);
        QVERIFY(uploaded.isValid());
        // Allows ten minutes either way: enough to prove the time was taken in this run and in
        // UTC, without depending on how fast the upload was.
        QVERIFY(qAbs(uploaded.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        QCOMPARE(rowTexts(0).first(), state.deviceid());
        // Ends the connection while the simulator still exists; cleanup() destroys the simulator
        // only later.
        state.closePort();
    }
};

QTEST_MAIN(TestHistory)
#include "test_history.moc"
