// The shared registry at line scale, against a throw-away local PostgreSQL cluster: recording
// one device, the history's first page and one search at 1,000 rows (and 1,000,000 with
// DAZ_BENCH_FULL=1), and eight stations (processes) recording 1,000 devices each at once.
// Prints figures; never fails on time.
#include "benchcluster.h"
#include "outboxdelivery.h"
#include "postgresregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Makes a row from the id alone, apart from the time of day. The seconds wrap after 24 hours while
// the date stays fixed: 90000 gives 25 % 24 = 1 hour, so 01:00:00. The id goes into the widget's
// JSON unescaped, so it must hold no quotes or backslashes.
SharedRegistry::Row device(const QString &id, int second)
{
    const QString widget = QStringLiteral("{\"name\":\"Hall\",\"type\":\"relay\",\"pins\":[1,2,3],\"id\":\"%1\"}").arg(id);
    return {id, QStringLiteral("AA:BB:%1").arg(id), QString::number(qHash(id), 16).repeated(4),
            QStringLiteral("2026-03-02T%1Z").arg(QStringLiteral("%1:%2:%3").arg(second / 3600 % 24, 2, 10, QLatin1Char('0'))
                                                     .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                                                     .arg(second % 60, 2, 10, QLatin1Char('0'))),
            QStringLiteral("bench"), QStringLiteral("[\"0201120d00c800\",\"0001050d0b0500\"]"), widget};
}

// Rows made on the server in one statement: the figures are about reading and recording.
void fill(const QString &uri, int rows)
{
    // A direct libpq connection, apart from the registry's. The INSERT names no columns, so its
    // eight values must follow the table's column order. ANALYZE then refreshes the planner's
    // statistics, which the bulk insert would otherwise leave behind.
    PGconn *conn = PQconnectdb(uri.toUtf8().constData());
    const QByteArray statement = QStringLiteral(
            "INSERT INTO devices SELECT 'dev' || g, 'AA:BB:' || g, md5(g::text) || md5((g * 7)::text), "
            "to_char(timestamp '2026-01-01' + g * interval '1 second', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), "
            "'station ' || (g % 8), '[\"0201120d00c800\",\"0001050d0b0500\"]', "
            "'{\"name\":\"Hall\",\"type\":\"relay\",\"pins\":[1,2,3],\"id\":\"dev' || g || '\"}', "
            "(timestamp '2026-01-01' + g * interval '1 second') AT TIME ZONE 'UTC' "
            "FROM generate_series(1, %1) g; ANALYZE devices").arg(rows).toUtf8();
    PQclear(PQexec(conn, statement.constData()));
    PQfinish(conn);
}

// Each size gets a database of its own, named after the row count. The registry is opened before
// the fill, because the INSERT needs the devices table to exist.
void atSize(const QString &state, int rows)
{
    const QString uri = cluster({QStringLiteral("createdb"), state, QStringLiteral("bench%1").arg(rows)});
    PostgresRegistry registry;
    QString error;
    if (!registry.open(uri, QString(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return;
    }
    fill(uri, rows);
    // The fill makes only ids starting with "dev", so new0 to new49 are all unknown to the table.
    const double record = medianMs(50, [&](int i) { registry.upsert(device(QStringLiteral("new%1").arg(i), 90000 + i), &error); });
    // The series starts at 1, hence i + 1: dev1 to dev50 are already stored.
    const double again = medianMs(50, [&](int i) { registry.upsert(device(QStringLiteral("dev%1").arg(i + 1), 95000 + i), &error); });
    const double first = medianMs(20, [&](int) { registry.page(QString(), 0, 100, true, &error); });
    // Same page without the total, so the gap to the figure before is the cost of counting.
    const double firstNoTotal = medianMs(20, [&](int) { registry.page(QString(), 0, 100, false, &error); });
    // The text changes with every call, from AA:BB:4321 to AA:BB:4340. With 1,000 rows no stored
    // address contains it; with 1,000,000 some do.
    const double search = medianMs(20, [&](int i) { registry.page(QStringLiteral("AA:BB:%1").arg(4321 + i), 0, 100, true, &error); });
    std::printf("%d rows: record a new device %.2f ms, record one again %.2f ms, first page of 100 with the total %.2f ms "
                "(without %.2f ms), one search with its total %.2f ms\n",
                rows, record, again, first, firstNoTotal, search);
}

// One station: records its 1,000 devices one after another, as its uploads would.
int station(const QString &uri, int n)
{
    PostgresRegistry registry;
    // All stations share one working directory, so the number in the name keeps their outboxes
    // apart.
    const QString outbox = QDir::current().filePath(QStringLiteral("outbox-%1.json").arg(n));
    for (int i = 0; i < 1000; ++i) {
        SharedRegistry::Row r = device(QStringLiteral("st%1-%2").arg(n).arg(i), i);
        const OutboxDelivery d = deliverToSharedRegistry(
                registry, uri, QString(), outbox,
                SharedRecord{r.id.toStdString(), r.mac.toStdString(), r.hash.toStdString(), r.uploaded.toStdString(),
                             QStringLiteral("station %1").arg(n).toStdString(), r.config.toStdString(), r.widget.toStdString(),
                             std::nullopt});
        // The first record left waiting ends the station; exit code 1 makes the parent count it as
        // failed.
        if (d.waiting)
            return 1;
    }
    return 0;
}

// Starts this same program eight times and waits for all of them. The parent opens the database
// first, so the work of that first open stays outside the timed part.
void eightStations(const QString &state)
{
    const QString uri = cluster({QStringLiteral("createdb"), state, QStringLiteral("stations")});
    PostgresRegistry maker;
    QString error;
    maker.open(uri, QString(), &error);
    QTemporaryDir dir;
    // A QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer t;
    // The time includes starting the processes and their connections.
    t.start();
    for (int n = 0; n < 8; ++n) {
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(dir.path());
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--station"), uri, QString::number(n)});
        processes.push_back(std::move(p));
    }
    int failed = 0;
    for (auto &p : processes) {
        // No time limit. The stations run side by side, so waiting in order still ends with the
        // slowest.
        p->waitForFinished(-1);
        failed += p->exitCode() != 0;
    }
    const double seconds = t.elapsed() / 1000.0;
    // One row is enough, as only the total is used; -1 is printed when the page cannot be read.
    const auto page = maker.page(QString(), 0, 1, true, &error);
    // The rate takes the nominal 8 * 1,000 devices: 4 s would give 2000 devices/s.
    std::printf("eight stations recording 1,000 devices each at once: %.2f s (%.0f devices/s), %lld rows, %d stations failed\n",
                seconds, 8000 / seconds, page ? page->total : -1LL, failed);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A child started by eightStations: program name, flag, address and number make four
    // arguments. It returns here, before any cluster is started.
    if (args.size() == 4 && args[1] == QStringLiteral("--station"))
        return station(args[2], args[3].toInt());
    QTemporaryDir dir;
    // The same state file goes to every script call, so it must last until the cluster is stopped;
    // the directory goes when main returns.
    const QString state = dir.filePath(QStringLiteral("cluster.state"));
    cluster({QStringLiteral("start"), state});
    atSize(state, 1000);
    // Being set is enough, whatever the value: DAZ_BENCH_FULL=0 also runs the large size.
    if (qEnvironmentVariableIsSet("DAZ_BENCH_FULL"))
        atSize(state, 1000000);
    eightStations(state);
    cluster({QStringLiteral("stop"), state});
    return 0;
}
