// The outbox of the shared registry: a record is kept before it travels and leaves only once
// the server has it, whatever holds the lock, the server or the size of the file.
#include "appsettings.h"
#include "boardpass.h"
#include "devicesimulator.h"
#include "fakepreferencestore.h"
#include "itemsjson.h"
#include "outboxdelivery.h"
#include "outboxfile.h"
#include "postgresregistry.h"
#include "qtprocesslauncher.h"
#include "sharedregistrylink.h"
#include "stationbatch.h"
#include "testfiles.h"
#include "testpaths.h"
#include "testregistrycluster.h"
#include "testserialports.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <libpq-fe.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace {

SharedRecord record(const std::string &id, const std::string &config = "[]")
{
    return {id, "6d3f", "hash-" + id, "2026-03-01T14:05:09Z", "bench 1", config, "{}", {}};
}

std::vector<SharedRecord> records(int count)
{
    std::vector<SharedRecord> all;
    for (int n = 0; n < count; ++n)
        all.push_back(record(std::to_string(n)));
    return all;
}

// One statement of the test itself on the database; its first value, or the error.
QString query(const QString &uri, const char *statement)
{
    PGconn *conn = PQconnectdb(uri.toUtf8().constData());
    PGresult *result = PQexec(conn, statement);
    const ExecStatusType status = PQresultStatus(result);
    const QString value = status == PGRES_TUPLES_OK     ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                          : status == PGRES_COMMAND_OK ? QString()
                                                       : QStringLiteral("error: ") + PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    return value;
}

QString ids(const QString &uri)
{
    return query(uri, "SELECT coalesce(string_agg(id, ',' ORDER BY id), '') FROM devices");
}

std::vector<SharedRecord> fileRecords(const QString &path)
{
    const QByteArray bytes = readAll(path);
    return readOutbox(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))).value_or(std::vector<SharedRecord>());
}

// A server that takes the login and then does not answer: each record waits until the test
// lets it go (then it is stored) or the call is interrupted (then it is unreachable). With
// `deaf`, interruptions go unheard.
struct Stall {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool interrupted = false;
    bool deaf = false;
    int waitingCalls = 0;
    bool clientGone = false;

    void release()
    {
        std::lock_guard<std::mutex> guard(mutex);
        released = true;
        changed.notify_all();
    }
    // Waits (briefly, in steps) for the condition on the test's thread.
    bool waitFor(const std::function<bool()> &condition)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), condition);
    }
};

class StalledRegistry : public SharedRegistry
{
public:
    explicit StalledRegistry(std::shared_ptr<Stall> stall) : m_stall(std::move(stall)) {}
    ~StalledRegistry() override
    {
        std::lock_guard<std::mutex> guard(m_stall->mutex);
        m_stall->clientGone = true;
        m_stall->changed.notify_all();
    }
    bool open(const QString &, const QString &, QString *) override { return m_open = true; }
    bool isOpen() const override { return m_open; }
    void close() override { m_open = false; }
    UpsertResult upsert(const Row &, QString *error) override
    {
        std::unique_lock<std::mutex> lock(m_stall->mutex);
        ++m_stall->waitingCalls;
        m_stall->changed.notify_all();
        m_stall->changed.wait(lock, [this] { return m_stall->released || (m_stall->interrupted && !m_stall->deaf); });
        --m_stall->waitingCalls;
        if (m_stall->released)
            return {UpsertOutcome::stored};
        *error = QStringLiteral("interrupted");
        m_open = false;
        return {UpsertOutcome::unreachable};
    }
    std::optional<Row> find(const QString &, QString *) override { return std::nullopt; }
    std::optional<Page> page(const QString &, qint64, int, bool, QString *) override { return std::nullopt; }
    bool forEachRow(const QString &, const std::function<bool(const Row &)> &, QString *) override { return false; }
    UpsertResult recordPass(const PassRecord &, QString *) override { return {}; }
    std::optional<std::vector<PassRecord>> passesOf(const QString &, QString *) override { return std::nullopt; }
    std::optional<EarlierPasses> earlierPasses(const QString &, QString *) override { return std::nullopt; }
    std::optional<PassReport> report(const QString &, const QString &, QString *) override { return std::nullopt; }
    void setTimeLimit(int) override {}
    void interrupt() override
    {
        std::lock_guard<std::mutex> guard(m_stall->mutex);
        m_stall->interrupted = true;
        m_stall->changed.notify_all();
    }

private:
    std::shared_ptr<Stall> m_stall;
    bool m_open = false;
};

SharedRegistryLink::RegistryFactory stalled(const std::shared_ptr<Stall> &stall)
{
    return [stall] { return std::make_unique<StalledRegistry>(stall); };
}

const QString stalledUri = QStringLiteral("postgresql:///stalled");

} // namespace

class TestOutbox : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_outbox;

    QString database(const QString &name)
    {
        const QString uri = testregistry::freshDatabase(name);
        if (uri.isEmpty())
            qFatal("no test cluster: run through ctest, whose fixture starts one");
        // The tables, as the program makes them.
        PostgresRegistry maker;
        QString error;
        if (!maker.open(uri, QString(), &error))
            qFatal("%s", qPrintable(error));
        return uri;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_outbox = m_dir->filePath(QStringLiteral("registry-outbox.json"));
    }

    // Another program holds the outbox's lock far past the bound: the record is kept beside
    // the outbox, counted, and goes with the next delivery once the lock is free.
    void aLockHeldTooLongLosesNothing()
    {
        QLockFile other(m_outbox + QStringLiteral(".lock"));
        other.setStaleLockTime(0);
        QVERIFY(other.tryLock(0));
        QString error, aside;
        QVERIFY2(keepInSharedOutbox(m_outbox, record("1"), &error, &aside, 100), qPrintable(error));
        QVERIFY(!QFile::exists(m_outbox));
        QCOMPARE(sharedOutboxCount(m_outbox), 1);
        {
            // The window's link keeps its record the same way, and its pass settles.
            SharedRegistryLink link(QString(), m_outbox, nullptr, {}, 100);
            QSignalSpy settled(&link, &SharedRegistryLink::settled);
            link.record(record("2"));
            QVERIFY(settled.wait(20000));
            QVERIFY(!link.busy());
        }
        QCOMPARE(sharedOutboxCount(m_outbox), 2);
        // While the lock is held nothing can be sent, and the message says what waits.
        const QString uri = database(QStringLiteral("outbox_lock"));
        PostgresRegistry registry;
        OutboxDelivery held = sendSharedOutbox(registry, uri, QString(), m_outbox, {100, 0, nullptr});
        QCOMPARE(held.waiting, 2);
        QVERIFY(held.error.contains(QStringLiteral("locked by another program")));
        other.unlock();
        const OutboxDelivery d = sendSharedOutbox(registry, uri, QString(), m_outbox);
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        QCOMPARE(d.sent, 2);
        QCOMPARE(d.waiting, 0);
        QCOMPARE(ids(uri), QStringLiteral("1,2"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // An outbox larger than any file limit the program has for other files is read whole
    // and delivered.
    void aLargeOutboxIsDelivered()
    {
        const QString uri = database(QStringLiteral("outbox_large"));
        std::vector<SharedRecord> big;
        const std::string config = "[\"" + std::string(1 << 20, 'a') + "\"]";
        for (int n = 0; n < 17; ++n)
            big.push_back(record(std::to_string(n), config));
        QVERIFY(writeAll(m_outbox, QByteArray::fromStdString(outboxText(big))));
        QVERIFY(QFileInfo(m_outbox).size() > 16 * 1024 * 1024);
        QCOMPARE(sharedOutboxCount(m_outbox), 17);
        PostgresRegistry registry;
        const OutboxDelivery d = sendSharedOutbox(registry, uri, QString(), m_outbox);
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        QVERIFY(d.movedAside.isEmpty());
        QCOMPARE(d.sent, 17);
        QCOMPARE(d.waiting, 0);
        QCOMPARE(query(uri, "SELECT count(*) FROM devices WHERE length(config) > 1000000"), QStringLiteral("17"));
    }

    // A record the server refuses is set aside with the server's reason; the others, before
    // and after it, are delivered.
    void aRefusedRecordIsSetAside()
    {
        const QString uri = database(QStringLiteral("outbox_refused"));
        QCOMPARE(query(uri, "ALTER TABLE devices ADD CONSTRAINT no_test_boards CHECK (id <> 'refused')"), QString());
        const std::vector<SharedRecord> waiting{record("a"), record("refused"), record("c")};
        QVERIFY(writeAll(m_outbox, QByteArray::fromStdString(outboxText(waiting))));
        SharedRegistryLink link(uri, m_outbox);
        QSignalSpy refused(&link, &SharedRegistryLink::refused);
        QSignalSpy idle(&link, &SharedRegistryLink::idle);
        link.start(QString());
        link.record(record("d"));
        QVERIFY(idle.wait(20000));
        QCOMPARE(refused.count(), 1);
        const QString notice = refused.first().first().toString();
        QVERIFY2(notice.startsWith(QStringLiteral("The shared registry refused 1 record, set aside in registry-outbox.refused.json: ")),
                 qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("no_test_boards")), qPrintable(notice));
        QCOMPARE(link.waiting(), 0);
        QCOMPARE(ids(uri), QStringLiteral("a,c,d"));
        QVERIFY(!QFile::exists(m_outbox));
        // The same format as the outbox, byte for byte.
        const QString aside = m_dir->filePath(QStringLiteral("registry-outbox.refused.json"));
        QCOMPARE(readAll(aside), QByteArray::fromStdString(outboxText({record("refused")})));
        QCOMPARE(OutboxFile::setAsideFiles(m_outbox), QStringList{aside});
    }

    // Two programs sending one outbox at once: one sends, the other waits for it, and each
    // counts what it sent itself.
    void twoSendersCountWhatEachSent()
    {
        const QString uri = database(QStringLiteral("outbox_two"));
        QVERIFY(writeAll(m_outbox, QByteArray::fromStdString(outboxText(records(40)))));
        const auto send = [&] {
            PostgresRegistry registry;
            OutboxBounds bounds;
            bounds.sendWaitMs = 60000;
            return sendSharedOutbox(registry, uri, QString(), m_outbox, bounds);
        };
        auto first = std::async(std::launch::async, send);
        auto second = std::async(std::launch::async, send);
        const OutboxDelivery a = first.get(), b = second.get();
        QVERIFY2(a.error.isEmpty() && b.error.isEmpty(), qPrintable(a.error + b.error));
        QCOMPARE(a.sent + b.sent, 40);
        QCOMPARE(a.waiting + b.waiting, 0);
        QCOMPARE(query(uri, "SELECT count(*) FROM devices"), QStringLiteral("40"));
    }

    // While the server does not answer, the record is in the outbox (and the pass that made
    // it may end); it leaves the outbox once the server has it.
    void aRecordWaitsInTheOutboxWhileItTravels()
    {
        auto stall = std::make_shared<Stall>();
        SharedRegistryLink link(stalledUri, m_outbox, nullptr, stalled(stall));
        QSignalSpy settled(&link, &SharedRegistryLink::settled);
        QSignalSpy idle(&link, &SharedRegistryLink::idle);
        link.start(QString());
        link.record(record("7"));
        QVERIFY(settled.wait(20000));
        QVERIFY(!link.busy());
        QVERIFY(stall->waitFor([&] { return stall->waitingCalls == 1; }));
        QCOMPARE(fileRecords(m_outbox), std::vector<SharedRecord>{record("7")});
        QVERIFY(link.delivering());
        stall->release();
        QVERIFY(idle.wait(20000));
        QCOMPARE(link.waiting(), 0);
        QVERIFY(!QFile::exists(m_outbox));
    }

    // Closing the link while the server does not answer: it interrupts the call and returns
    // within its bound, even when the client does not heed the interruption; the record
    // stays in the outbox.
    void theLinkClosesWithinItsBound_data()
    {
        QTest::addColumn<bool>("deaf");
        QTest::newRow("the call ends when interrupted") << false;
        QTest::newRow("the call goes on") << true;
    }
    void theLinkClosesWithinItsBound()
    {
        QFETCH(bool, deaf);
        auto stall = std::make_shared<Stall>();
        stall->deaf = deaf;
        QElapsedTimer closing;
        {
            SharedRegistryLink link(stalledUri, m_outbox, nullptr, stalled(stall));
            QSignalSpy settled(&link, &SharedRegistryLink::settled);
            link.start(QString());
            link.record(record("8"));
            QVERIFY(settled.wait(20000));
            QVERIFY(stall->waitFor([&] { return stall->waitingCalls == 1; }));
            // Handed over as the window closes: kept before the link is gone.
            link.record(record("9"));
            closing.start();
        }
        // The bound, with room for a loaded machine; a link that waited for the server
        // would never return.
        QVERIFY(closing.elapsed() < SharedRegistryLink::closeWaitMs + 5000);
        QVERIFY(stall->interrupted);
        QCOMPARE(fileRecords(m_outbox), (std::vector<SharedRecord>{record("8"), record("9")}));
        if (deaf) {
            QVERIFY(stall->waitingCalls == 1);
            stall->release();
        }
        QVERIFY(stall->waitFor([&] { return stall->clientGone; }));
    }

    // A board's pass ends once its records (the device's and the pass's) are kept, while the
    // server takes the connection and never answers; the pass can be run again at once.
    void aPassNeverWaitsForTheServer()
    {
        QLocalServer silent;
        QVERIFY(silent.listen(m_dir->filePath(QStringLiteral(".s.PGSQL.5432"))));
        // The outbox is the working directory's.
        const std::shared_ptr<void> backHome(nullptr, [previous = QDir::currentPath()](void *) { QDir::setCurrent(previous); });
        QDir::setCurrent(m_dir->path());
        FakePreferenceStore preferences;
        preferences.values.insert(settingskeys::registryUrl, QStringLiteral("postgresql:///line?host=%1").arg(m_dir->path()));
        QtProcessLauncher processes;
        TestSerialPorts ports;
        PlatformServices services;
        services.preferences = &preferences;
        services.processes = &processes;
        services.serial = &ports;
        SimulatedDevice board;
        board.id = QStringLiteral("4711");
        DeviceSimulator device(board);
        QVERIFY(device.start());
        {
            StationBatch batch(services);
            BoardPass *pass = batch.addPort(device.portPath());
            StationWork work;
            work.online = false;
            work.timeoutSeconds = 5;
            QFile items(testpaths::dataFile(QStringLiteral("upload/items.json")));
            QVERIFY(items.open(QIODevice::ReadOnly));
            work.items = itemsFromJsonText(items.readAll().toStdString()).value_or(ItemList{});
            QSignalSpy finished(pass, &BoardPass::finished);
            for (int run = 1; run <= 2; ++run) {
                QVERIFY(pass->start(work));
                QVERIFY(finished.wait(30000));
                QCOMPARE(pass->stage(), BoardPass::Stage::done);
                QVERIFY(pass->sharedRegistryDelivering());
                // The device's record, then the pass's.
                const std::vector<SharedRecord> kept = fileRecords(m_outbox);
                QCOMPARE(int(kept.size()), 2 * run);
                QCOMPARE(kept[kept.size() - 2].id, std::string("4711"));
                QVERIFY(kept.back().pass && kept.back().pass->deviceId == "4711");
            }
        }
        QCOMPARE(sharedOutboxCount(m_outbox), 4);
    }
};

QTEST_GUILESS_MAIN(TestOutbox)
#include "test_outbox.moc"
