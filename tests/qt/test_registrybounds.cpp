// No call to the shared registry waits for ever: a session that holds the devices locked, a
// server process that stops answering after the login, a server that never answers the
// login, and a call that another thread stops, each end within the client's time limit with
// a reason, against the tests' own PostgreSQL cluster.
#include "appsettings.h"
#include "fakepgserver.h"
#include "fakepreferencestore.h"
#include "postgresregistry.h"
#include "sharedregistryclient.h"
#include "testregistrycluster.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <libpq-fe.h>

#include <csignal>
#include <functional>

namespace {

using Row = SharedRegistry::Row;
using testregistry::scalar;

const int timeLimitMs = 1500;
// Far below the default limit of 30 s, far above the test's own: a call that did not end by
// the bound would wait for the server for ever.
const qint64 boundMs = 10000;

Row row(const QString &id)
{
    return {id, QStringLiteral("6b6579"), QStringLiteral("hash-") + id, QStringLiteral("2026-03-01T14:05:09Z"),
            QStringLiteral("bench 1"), QStringLiteral("[]"), QStringLiteral("{}")};
}

// One call of the client that fails, with its reason.
using Call = std::function<bool(PostgresRegistry &registry, QString *error)>;

Call callNamed(const QString &name)
{
    if (name == QLatin1String("upsert"))
        return [](PostgresRegistry &r, QString *e) {
            return r.upsert(row(QStringLiteral("7")), e).outcome != SharedRegistry::UpsertOutcome::unreachable;
        };
    if (name == QLatin1String("find"))
        return [](PostgresRegistry &r, QString *e) { return r.find(QStringLiteral("7"), e).has_value() || e->isEmpty(); };
    if (name == QLatin1String("page"))
        return [](PostgresRegistry &r, QString *e) { return r.page(QString(), 0, 10, true, e).has_value(); };
    return [](PostgresRegistry &r, QString *e) { return r.forEachRow({}, [](const Row &) { return true; }, e); };
}

// A second session of the line that holds what a call needs, until the test ends.
class Holder
{
public:
    Holder(const QString &uri, const char *statement) : m_conn(PQconnectdb(uri.toUtf8().constData()))
    {
        PQclear(PQexec(m_conn, "BEGIN"));
        PGresult *result = PQexec(m_conn, statement);
        m_ok = PQresultStatus(result) == PGRES_TUPLES_OK || PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
    }
    ~Holder() { PQfinish(m_conn); }
    bool holds() const { return m_ok; }

private:
    PGconn *m_conn;
    bool m_ok = false;
};

// The server processes of the program's sessions on `database`, stopped (SIGSTOP) until the
// test ends; the cluster may run as another user, so the test needs the right to signal it.
class StoppedBackends
{
public:
    explicit StoppedBackends(const QString &superuser)
    {
        const QString pids = scalar(superuser, "SELECT string_agg(pid::text, ',') FROM pg_stat_activity "
                                               "WHERE application_name = 'daz-uvezer' AND datname = current_database()");
        for (const QString &pid : pids.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (::kill(pid.toInt(), SIGSTOP) == 0)
                m_pids.push_back(pid.toInt());
    }
    ~StoppedBackends()
    {
        for (const int pid : m_pids)
            ::kill(pid, SIGCONT);
    }
    bool any() const { return !m_pids.empty(); }

private:
    std::vector<int> m_pids;
};

} // namespace

class TestRegistryBounds : public QObject
{
    Q_OBJECT

private:
    // A registry with the test's short time limit, opened on `uri`, holding device 7.
    void openWithDevice(PostgresRegistry &registry, const QString &uri)
    {
        registry.setTimeLimit(timeLimitMs);
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        QVERIFY2(registry.upsert(row(QStringLiteral("7")), &error), qPrintable(error));
    }

private slots:
    void heldLockEndsWithTheReason_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("hold");
        const QByteArray table = "LOCK TABLE devices";
        for (const char *call : {"upsert", "find", "page", "export"})
            QTest::addRow("table locked, %s", call) << QString::fromLatin1(call) << table;
        QTest::newRow("row locked, upsert") << QStringLiteral("upsert")
                                            << QByteArray("SELECT id FROM devices WHERE id = '7' FOR UPDATE");
    }
    void heldLockEndsWithTheReason()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, hold);
        const QString uri = testregistry::requiredDatabase(QStringLiteral("bounds_lock"));
        PostgresRegistry registry;
        openWithDevice(registry, uri);
        Holder holder(uri, hold.constData());
        QVERIFY(holder.holds());
        QString error;
        QElapsedTimer took;
        took.start();
        QVERIFY(!callNamed(call)(registry, &error));
        QVERIFY2(took.elapsed() < boundMs, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(error.startsWith(QStringLiteral("The registry server is busy: another session holds a lock")),
                 qPrintable(error));
    }

    void stoppedServerEndsAsUnreachable_data()
    {
        QTest::addColumn<QString>("call");
        for (const char *call : {"upsert", "find", "page", "export"})
            QTest::newRow(call) << QString::fromLatin1(call);
    }
    void stoppedServerEndsAsUnreachable()
    {
        QFETCH(QString, call);
        const QString uri = testregistry::requiredDatabase(QStringLiteral("bounds_stopped"));
        PostgresRegistry registry;
        openWithDevice(registry, uri);
        QString error;
        {
            StoppedBackends stopped(uri);
            if (!stopped.any())
                QSKIP("the cluster's server processes cannot be signalled by this user");
            QElapsedTimer took;
            took.start();
            QVERIFY(!callNamed(call)(registry, &error));
            QVERIFY2(took.elapsed() < boundMs, qPrintable(QString::number(took.elapsed())));
        }
        QCOMPARE(error, QStringLiteral("The registry server did not answer within 1.5 s"));
        QVERIFY(!registry.isOpen());
        // The next call finds the connection closed, and a new one works.
        QVERIFY(registry.upsert(row(QStringLiteral("8")), &error).outcome == SharedRegistry::UpsertOutcome::unreachable);
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        QVERIFY2(registry.find(QStringLiteral("7"), &error), qPrintable(error));
    }

    // A server that takes the connection and never says a word: the login has the bound too.
    void silentServerEndsTheLogin()
    {
        FakePgServer silent(FakePgServer::Answer::nothing);
        PostgresRegistry registry;
        registry.setTimeLimit(timeLimitMs);
        QString error;
        QElapsedTimer took;
        took.start();
        QVERIFY(!registry.open(QStringLiteral("postgresql://station@127.0.0.1:%1/line").arg(silent.port()), QString(),
                               &error));
        QVERIFY2(took.elapsed() < boundMs, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(error, QStringLiteral("The registry server did not answer within 1.5 s"));
    }

    // Every client the program makes takes the installation's limit; no setting, or one of
    // no use, leaves the default.
    void settingGivesTheLimit_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("seconds");
        QTest::newRow("set") << "1" << 1;
        QTest::newRow("none") << "" << 30;
        QTest::newRow("zero") << "0" << 30;
        QTest::newRow("not a number") << "soon" << 30;
    }
    void settingGivesTheLimit()
    {
        QFETCH(QString, stored);
        QFETCH(int, seconds);
        FakePreferenceStore preferences;
        preferences.values.insert(settingskeys::registryTimeoutSeconds, stored);
        const AppSettings settings = AppSettings::load(&preferences);
        QCOMPARE(settings.registryTimeoutSeconds, seconds);
        if (seconds != 1)
            return;
        FakePgServer silent(FakePgServer::Answer::nothing);
        const auto registry = makeSharedRegistryClient(settings);
        QString error;
        QVERIFY(!registry->open(QStringLiteral("postgresql://station@127.0.0.1:%1/line").arg(silent.port()), QString(),
                                &error));
        QCOMPARE(error, QStringLiteral("The registry server did not answer within 1 s"));
    }

    // The window closes while a call waits on a held lock with the default limit: another
    // thread stops it at once.
    void interruptEndsAWaitingCall()
    {
        const QString uri = testregistry::requiredDatabase(QStringLiteral("bounds_interrupt"));
        PostgresRegistry registry;
        QString error;
        QVERIFY2(registry.open(uri, QString(), &error), qPrintable(error));
        Holder holder(uri, "LOCK TABLE devices");
        QVERIFY(holder.holds());
        SharedRegistry::UpsertResult result;
        QString callError;
        QThread *caller = QThread::create([&] { result = registry.upsert(row(QStringLiteral("9")), &callError); });
        caller->start();
        // Stopped once it waits for the lock on the server, not before.
        QVERIFY(QTest::qWaitFor([&] {
            return scalar(uri, "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'daz-uvezer' "
                               "AND wait_event_type = 'Lock'") == QLatin1String("1");
        }, 20000));
        registry.interrupt();
        QVERIFY(caller->wait(boundMs));
        delete caller;
        QVERIFY(result.outcome == SharedRegistry::UpsertOutcome::unreachable);
        QCOMPARE(callError, QStringLiteral("Stopped before the registry server answered"));
        QVERIFY(!registry.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestRegistryBounds)
#include "test_registrybounds.moc"
