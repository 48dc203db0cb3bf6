// The device history in the real scene reading the line's shared registry on a real
// PostgreSQL server (the throw-away cluster of the tests): every station's rows with the
// station column, newest first, the search answered by the server, the next page as the list
// is scrolled; a server that is not there, a password in the address, and the password taken
// from the credential store.
#include "appsettings.h"
#include "atomicfile.h"
#include "credentialstore.h"
#include "devicehistorymodel.h"
#include "fakecredentialstore.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "filesizelimit.h"
#include "historyview.h"
#include "mainscene.h"
#include "postgresregistry.h"
#include "qtserialport.h"
#include "sharedregistrylink.h"
#include "sharedrows.h"
#include "testfiles.h"
#include "testpaths.h"
#include "testregistrycluster.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

// More than two pages of the history.
constexpr int numberedDevices = 450;
const QString awkwardId = QStringLiteral("line 2; \"B\" 'q'");

QString numberedId(int n)
{
    return QStringLiteral("dev%1").arg(n, 4, 10, QChar(u'0'));
}

QString macOf(int n)
{
    return QStringLiteral("6d:3f:00:00:%1:%2").arg(n / 256, 2, 16, QChar(u'0')).arg(n % 256, 2, 16, QChar(u'0'));
}

// Device n was uploaded n seconds after the first, at bench-1 when n is even.
SharedRegistry::Row numberedRow(int n)
{
    SharedRegistry::Row row;
    row.id = numberedId(n);
    // The device key as the registry keeps it under "mac": its id and MAC address in hex.
    row.mac = QString::fromLatin1(QStringLiteral("%1-%2").arg(row.id, macOf(n)).toUtf8().toHex());
    row.hash = QStringLiteral("%1").arg(n * 7919, 64, 16, QChar(u'0'));
    row.uploaded = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC).addSecs(n).toString(Qt::ISODate);
    row.station = n % 2 == 0 ? QStringLiteral("bench-1") : QStringLiteral("bench-2");
    row.config = QStringLiteral("{\"id\":\"%1\"}").arg(row.id);
    row.widget = QStringLiteral("{}");
    return row;
}

} // namespace

class TestSharedHistory : public QObject
{
    Q_OBJECT

    FakePreferenceStore m_prefs;
    FakeCredentialStore m_credentials;
    FakeFileDialogs m_dialogs;
    QtSerialPortProvider m_ports;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<MainScene> m_scene;
    QString m_startDir;
    // The database with the two stations' devices, made once.
    QString m_lineUri;

    MainScene &scene() { return *m_scene; }

    void startScene()
    {
        PlatformServices services;
        services.preferences = &m_prefs;
        services.credentials = &m_credentials;
        services.serial = &m_ports;
        services.fileDialogs = &m_dialogs;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
    }

    DeviceHistoryModel *openHistory() { return historyview::open(scene(), 20000); }

    QString status() { return scene().shown("historyStatus")->property("text").toString(); }

    // The texts of the shown row's cells, the station's included.
    QStringList rowTexts(int row)
    {
        return historyview::rowTexts(scene(), row, {"historyId", "historyMac", "historyHash", "historyUploaded", "historyStation"});
    }

    void search(const QString &text) { QVERIFY(historyview::search(scene(), text)); }

private slots:
    void initTestCase()
    {
        m_startDir = QDir::currentPath();
        m_lineUri = testregistry::freshDatabase(QStringLiteral("history_line"));
        QVERIFY(!m_lineUri.isEmpty());
        // The two stations' devices, recorded through the program's own client.
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(m_lineUri, QString(), &error), qPrintable(error));
        for (int n = 1; n <= numberedDevices; ++n)
            QVERIFY2(registry.upsert(numberedRow(n), &error), qPrintable(error));
        SharedRegistry::Row awkward = numberedRow(0);
        awkward.id = awkwardId;
        awkward.uploaded = QStringLiteral("2026-02-01T00:00:00Z");
        QVERIFY2(registry.upsert(awkward, &error), qPrintable(error));
    }

    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        QVERIFY(QDir::setCurrent(m_work->path()));
        m_prefs = FakePreferenceStore{};
        m_credentials = FakeCredentialStore{};
        m_dialogs = FakeFileDialogs{};
    }
    void cleanup()
    {
        m_scene.reset();
        QDir::setCurrent(m_startDir);
        m_work.reset();
    }

    // Both stations' devices, newest first, with the station; the search goes to the server
    // (it finds devices no page has brought yet); scrolling to the end brings the next pages.
    // The station's own data.json is not what is shown.
    void readsEveryStationFromTheServer()
    {
        QVERIFY(writeAll(m_work->filePath("data.json"), readAll(testpaths::dataFile("history/data.json"))));
        m_prefs.values.insert(settingskeys::registryUrl, m_lineUri);
        startScene();
        DeviceHistoryModel *model = openHistory();
        QVERIFY(model);
        const int all = numberedDevices + 1;
        QCOMPARE(status(), QStringLiteral("%1 devices").arg(all));
        QCOMPARE(model->rowCount(), DeviceHistoryModel::pageSize);
        QVERIFY(scene().shown("historyStationHeader"));
        QCOMPARE(historyview::ids(*model).mid(0, 3), QStringList({numberedId(450), numberedId(449), numberedId(448)}));
        const SharedRegistry::Row newest = numberedRow(450);
        QCOMPARE(rowTexts(0), QStringList({newest.id, macOf(450), newest.hash, "2026-03-01 10:07:30", "bench-1"}));
        QCOMPARE(rowTexts(1).last(), QString("bench-2"));

        QMetaObject::invokeMethod(list(), "positionViewAtEnd");
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2 * DeviceHistoryModel::pageSize, 20000);
        QMetaObject::invokeMethod(list(), "positionViewAtEnd");
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), all, 20000);
        const QStringList shown = historyview::ids(*model);
        QCOMPARE(shown.last(), awkwardId);
        QCOMPARE(shown.mid(numberedDevices - 1, 1), QStringList({numberedId(1)}));
        for (int row = 1; row < model->rowCount(); ++row)
            QVERIFY(model->textAt(row - 1, "uploaded") >= model->textAt(row, "uploaded"));
        QCOMPARE(status(), QStringLiteral("%1 devices").arg(all));

        search("DEV000");
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading(), 20000);
        QCOMPARE(historyview::ids(*model), QStringList({numberedId(9), numberedId(8), numberedId(7), numberedId(6), numberedId(5),
                                           numberedId(4), numberedId(3), numberedId(2), numberedId(1)}));
        QCOMPARE(status(), QStringLiteral("9 devices match \u201cDEV000\u201d"));
        search(QStringLiteral("; \"B\" '"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading(), 20000);
        QCOMPARE(historyview::ids(*model), QStringList({awkwardId}));
        search(numberedRow(300).hash.right(12).toUpper());
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading(), 20000);
        QCOMPARE(historyview::ids(*model), QStringList({numberedId(300)}));
        // The MAC as the column shows it, in other letters' case: the server keeps the key.
        search(macOf(300).right(5).toUpper());
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading(), 20000);
        QCOMPARE(historyview::ids(*model), QStringList({numberedId(300)}));
        search(QStringLiteral("100%"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading(), 20000);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(status(), QStringLiteral("No device matches \u201c100%\u201d"));
    }

    // Without a search, every row as CSV with the station, from the server, whatever has been
    // scrolled.
    void exportWritesEveryRow()
    {
        m_prefs.values.insert(settingskeys::registryUrl, m_lineUri);
        startScene();
        DeviceHistoryModel *model = openHistory();
        QVERIFY(model);
        QSignalSpy notices(&scene().state(), &ConfigState::notice);
        const QString path = m_work->filePath("line.csv");
        m_dialogs.answers << path;
        scene().click(scene().shown("historyExportButton"));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 20000);
        QCOMPARE(notices.last().first().toString(), QStringLiteral("Device history exported to line.csv: %1 rows").arg(numberedDevices + 1));
        const QList<QByteArray> lines = readAll(path).split('\n');
        QCOMPARE(lines.size(), numberedDevices + 3); // the header, the rows, "" after the last CR LF
        QVERIFY2(lines.at(1).startsWith(numberedId(450).toUtf8() + ','), lines.at(1).constData());
        QVERIFY2(lines.at(1).endsWith(",bench-1\r"), lines.at(1).constData());
    }

    // With a search shown, the export writes the rows it finds, those not scrolled to yet
    // included, and no other; the notice says how many.
    void exportWritesTheSearchShown()
    {
        m_prefs.values.insert(settingskeys::registryUrl, m_lineUri);
        startScene();
        DeviceHistoryModel *model = openHistory();
        QVERIFY(model);
        search("DEV0");
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading(), 20000);
        QCOMPARE(status(), QStringLiteral("%1 devices match \u201cDEV0\u201d").arg(numberedDevices));
        QCOMPARE(model->rowCount(), DeviceHistoryModel::pageSize);
        QSignalSpy notices(&scene().state(), &ConfigState::notice);
        const QString path = m_work->filePath("dev0.csv");
        m_dialogs.answers << path;
        scene().click(scene().shown("historyExportButton"));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 20000);
        QCOMPARE(notices.last().first().toString(), QStringLiteral("Device history exported to dev0.csv: %1 rows").arg(numberedDevices));
        QList<QByteArray> lines = readAll(path).split('\n');
        QCOMPARE(lines.takeFirst(), QByteArray("id,mac,hash,uploaded,station\r"));
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.size(), numberedDevices);
        for (int n = numberedDevices; n >= 1; --n)
            QVERIFY2(lines.at(numberedDevices - n).startsWith(numberedId(n).toUtf8() + ','), lines.at(numberedDevices - n).constData());
    }

    // A disk that fills up during the export: the notice gives the disk's reason, the file
    // that was there stays as it was and no cut-off copy is left beside it. The limit stops
    // the last bytes only, the ones that leave the writer's buffer when the file is finished.
    void exportOnAFullDiskIsSaid()
    {
        m_prefs.values.insert(settingskeys::registryUrl, m_lineUri);
        startScene();
        QVERIFY(openHistory());
        QSignalSpy notices(&scene().state(), &ConfigState::notice);
        const QString whole = m_work->filePath("whole.csv");
        m_dialogs.answers << whole;
        scene().click(scene().shown("historyExportButton"));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 20000);
        const qint64 size = QFileInfo(whole).size();
        QVERIFY(size > 0);

        const QString path = m_work->filePath("line.csv");
        QVERIFY(writeAll(path, "the export of yesterday\r\n"));
        const QStringList before = QDir(m_work->path()).entryList(QDir::Files | QDir::Hidden);
        {
            FileSizeLimit full(static_cast<rlim_t>(size - 1));
            m_dialogs.answers << path;
            scene().click(scene().shown("historyExportButton"));
            QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 20000);
        }
        QCOMPARE(notices.last().first().toString(), QString("Cannot write line.csv: File too large"));
        QCOMPARE(readAll(path), QByteArray("the export of yesterday\r\n"));
        QCOMPARE(QDir(m_work->path()).entryList(QDir::Files | QDir::Hidden), before);
    }

    // The view says why it has no rows and stays usable: the search takes keys, Close closes.
    void aServerThatIsNotThereIsSaid_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("status");
        // A socket folder where no server listens: a server that is stopped.
        QTest::newRow("stopped") << "postgresql:///line?host=%1" << "Cannot reach the shared registry: ";
        QTest::newRow("password in the address")
                << "postgresql://station:secret-pw@/line?host=%1"
                << QStringLiteral("Cannot reach the shared registry: %1").arg(sharedRegistryPasswordRefusal());
    }
    void aServerThatIsNotThereIsSaid()
    {
        QFETCH(QString, uri);
        QFETCH(QString, status);
        m_prefs.values.insert(settingskeys::registryUrl, uri.arg(m_work->path()));
        startScene();
        DeviceHistoryModel *model = openHistory();
        QVERIFY(model);
        QVERIFY2(this->status().startsWith(status), qPrintable(this->status()));
        QVERIFY(!this->status().contains("secret-pw"));
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!scene().shown("historyExportButton")->isEnabled());
        search("dev");
        QCOMPARE(scene().shown("historySearchField")->property("text").toString(), QString("dev"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading(), 20000);
        QVERIFY2(this->status().startsWith(status), qPrintable(this->status()));
        QObject *view = scene().object("deviceHistoryView");
        scene().click(scene().shown("historyCloseButton"));
        QVERIFY(MainScene::waitClosed(view));
    }

    // A server that is not there is said in one line, libpq's hints without their tabs, and
    // the view offers this station's data.json: taking it shows the file's rows, and the
    // registry can be asked again; the next opening asks the registry first.
    void aServerThatIsNotThereOffersTheLocalFile()
    {
        QVERIFY(writeAll(m_work->filePath("data.json"), readAll(testpaths::dataFile("history/data.json"))));
        m_prefs.values.insert(settingskeys::registryUrl, QStringLiteral("postgresql:///line?host=%1").arg(m_work->path()));
        startScene();
        DeviceHistoryModel *model = openHistory();
        QVERIFY(model);
        const QString said = status();
        QVERIFY2(said.startsWith("Cannot reach the shared registry: "), qPrintable(said));
        QVERIFY2(!said.contains('\t') && !said.contains('\n') && !said.contains("  "), qPrintable(said));
        QVERIFY2(said.contains("; Is the server running"), qPrintable(said));
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!scene().shown("historySharedButton"));

        scene().click(scene().shown("historyLocalButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading() && model->rowCount() == 4, 20000);
        QCOMPARE(status(), QString("4 devices in this station's data.json"));
        QVERIFY(!model->shared());
        QVERIFY(!scene().shown("historyStationHeader"));
        QVERIFY(!scene().shown("historyLocalButton"));
        QCOMPARE(historyview::rowTexts(scene(), 0, {"historyId", "historyMac", "historyHash"}),
                 QStringList({"bench \"B\", line 2", "5C:CF:7F:C0:FF:03", "c0ffee"}));
        QVERIFY(scene().shown("historyExportButton")->isEnabled());

        scene().click(scene().shown("historySharedButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading() && status().startsWith("Cannot reach the shared registry: "), 20000);
        QCOMPARE(model->rowCount(), 0);

        scene().click(scene().shown("historyLocalButton"));
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 4, 20000);
        QObject *view = scene().object("deviceHistoryView");
        scene().click(scene().shown("historyCloseButton"));
        QVERIFY(MainScene::waitClosed(view));
        // The drawer the view was opened from may still be open.
        if (QQuickItem *again = scene().shown("deviceHistoryButton"))
            scene().click(again);
        else
            QVERIFY(scene().openDeviceHistory());
        QVERIFY(MainScene::waitOpened(view));
        QVERIFY(!model->local());
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading(), 20000);
        QVERIFY2(status().startsWith("Cannot reach the shared registry: "), qPrintable(status()));
    }

    // The login's password is taken from the credential store; without it the login is refused.
    void passwordComesFromTheCredentialStore()
    {
        const QString uri = testregistry::freshDatabase(QStringLiteral("history_login"), QStringLiteral("tester"));
        QVERIFY(!uri.isEmpty());
        m_prefs.values.insert(settingskeys::registryUrl, uri);
        startScene();
        DeviceHistoryModel *model = openHistory();
        QVERIFY(model);
        QVERIFY2(status().startsWith("Cannot reach the shared registry: "), qPrintable(status()));
        scene().click(scene().shown("historyCloseButton"));
        QVERIFY(MainScene::waitClosed(scene().object("deviceHistoryView")));

        m_scene.reset();
        m_credentials.values.insert(credentialkeys::registryPassword, testregistry::testerPassword);
        startScene();
        model = openHistory();
        QVERIFY(model);
        QCOMPARE(status(), QString("No devices recorded yet"));
    }

    // Devices waiting in the outbox are told once with their number, and again only when more
    // come to wait; a delivery that leaves the same number says nothing.
    void waitingRecordsAreToldOnce()
    {
        // No server listens there.
        m_prefs.values.insert(settingskeys::registryUrl, QStringLiteral("postgresql:///line?host=%1").arg(m_work->path()));
        startScene();
        QSignalSpy notices(&scene().state(), &ConfigState::notice);
        QSignalSpy deliveries(&scene().state(), &ConfigState::sharedRegistryWaiting);
        std::vector<SharedRecord> waiting;
        SharedRegistryLink *link = scene().state().sharedRegistry();
        // Puts `count` devices in the outbox and has them delivered (in vain). Each step
        // begins once every delivery asked for before it has ended (the window's own one at
        // start included) and writes the outbox whole, as the program does: a delivery never
        // reads a half-written file, and the last number given is this step's.
        const auto deliver = [&](int count) {
            QTRY_VERIFY_WITH_TIMEOUT(!link->delivering(), 20000);
            waiting.resize(static_cast<std::size_t>(count), SharedRecord{"", "", "", "", "bench-1", "{}", "{}"});
            for (int n = 0; n < count; ++n)
                waiting[static_cast<std::size_t>(n)].id = std::to_string(n + 7);
            QVERIFY(writeFileAtomically(m_work->filePath("registry-outbox.json"), QByteArray::fromStdString(outboxText(waiting))));
            scene().state().syncSharedRegistry();
            QTRY_VERIFY_WITH_TIMEOUT(!link->delivering(), 20000);
            QVERIFY(!deliveries.isEmpty());
            QCOMPARE(deliveries.last().first().toInt(), count);
        };
        deliver(2);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.last().first().toString(), QString("2 records wait in registry-outbox.json for the shared registry"));
        deliver(2);
        deliver(1);
        QCOMPARE(notices.size(), 1);
        deliver(3);
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.last().first().toString(), QString("3 records wait in registry-outbox.json for the shared registry"));
    }

    // Without the setting the view is data.json's, as it always was: no station column.
    void withoutTheSettingDataJsonIsShown()
    {
        QVERIFY(writeAll(m_work->filePath("data.json"), readAll(testpaths::dataFile("history/data.json"))));
        startScene();
        DeviceHistoryModel *model = openHistory();
        QVERIFY(model);
        QVERIFY(!model->shared());
        QCOMPARE(status(), QString("4 devices"));
        QVERIFY(!scene().shown("historyStationHeader"));
        QVERIFY(!MainScene::itemIn(scene().shown("historyRow_0"), "historyStation"));
    }

private:
    QQuickItem *list() { return scene().shown("historyList"); }
};

QTEST_MAIN(TestSharedHistory)
#include "test_sharedhistory.moc"
