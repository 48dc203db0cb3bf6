// The line's records at scale, against a throw-away local PostgreSQL cluster: the history's
// first page as the window asks for it (200 rows newest first, the total asked after it) for
// the searches a person types, at 1,000,000 devices; the line's yield report over 10,000,000
// passes; recording one pass. The short runs of ctest use 10,000 devices and 100,000 passes;
// DAZ_BENCH_FULL=1 the full sizes. Prints figures; never fails on time.
#include "benchcluster.h"
#include "devicehistorymodel.h"
#include "postgresregistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs statements of the benchmark's own as the tables' owner; the seconds they took.
double run(const QString &uri, const char *statements)
{
    QElapsedTimer t;
    t.start();
    PGconn *conn = PQconnectdb(uri.toUtf8().constData());
    PGresult *result = PQexec(conn, statements);
    if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "%s\n", PQerrorMessage(conn));
    PQclear(result);
    PQfinish(conn);
    return t.elapsed() / 1000.0;
}

// Devices as boards give them: a numeric id, a key that carries the id and a MAC
// ("24:0A:C4:…", as hex of its text, as the registry keeps it), the SHA-256 of a widget.
const char *const fillDevices = R"SQL(
INSERT INTO devices
SELECT g::text, encode(convert_to(g || '-' || m, 'UTF8'), 'hex'), encode(sha256(g::text::bytea), 'hex'),
       to_char(t AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'), 'station ' || (g % 8),
       '["0201120d00c800","0001050d0b0500"]', '{"name":"Hall","type":"relay","pins":[1,2,3]}', t
  FROM generate_series(1, %1) g,
       LATERAL (SELECT upper('24:0A:C4:' || substr(md5(g::text), 1, 2) || ':' || substr(md5(g::text), 3, 2) || ':'
                             || substr(md5(g::text), 5, 2)) AS m,
                       timestamptz '2026-01-01 00:00:00+00' + g * interval '10 seconds' AS t) d;
ANALYZE devices
)SQL";

// The history's first page as the window asks for it, then its total, for each search.
void historyAt(const QString &state, int devices)
{
    const QString uri = cluster({QStringLiteral("createdb"), state, QStringLiteral("history")});
    PostgresRegistry registry;
    QString error;
    if (!registry.open(uri, QString(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return;
    }
    const double filled = run(uri, QString::fromUtf8(fillDevices).arg(devices).toUtf8().constData());
    std::printf("%d devices (filled in %.0f s):\n", devices, filled);
    // A board's MAC as the drawer shows it, a part of one, an id's digits, texts of one or two
    // characters that most rows hold, that some hold and that none holds, and a MAC no board has.
    const auto mac = registry.find(QString::number(devices / 3), &error);
    const QString macText = mac ? QString::fromUtf8(QByteArray::fromHex(mac->mac.toLatin1())).section(QLatin1Char('-'), 1) : QString();
    const QStringList searches{QString(),
                               QStringLiteral("7"),
                               QStringLiteral("a"),
                               QStringLiteral("ab"),
                               QStringLiteral("f0"),
                               QStringLiteral(":"),
                               QStringLiteral("q"),
                               QStringLiteral("zz"),
                               QStringLiteral("-"),
                               QStringLiteral("\u00e9"),
                               QStringLiteral("12345"),
                               QStringLiteral("98765"),
                               macText.right(8),
                               macText,
                               QStringLiteral("24:0A:C4:1D:7E:50")};
    for (const QString &search : searches) {
        qint64 rows = 0, total = 0;
        const double first = medianMs(11, [&](int) {
            const auto page = registry.page(search, 0, DeviceHistoryModel::pageSize, false, &error);
            rows = page ? static_cast<qint64>(page->rows.size()) : -1;
        });
        // The window asks for the total only when the first page is full.
        const double counted = rows < DeviceHistoryModel::pageSize ? 0 : medianMs(3, [&](int) {
            const auto page = registry.page(search, 0, 0, true, &error);
            total = page ? page->total : -1;
        });
        std::printf("  search \"%s\": first page %.1f ms (%lld rows)", qPrintable(search), first, rows);
        if (counted > 0)
            std::printf(", its total after it %.0f ms (%lld)\n", counted, total);
        else
            std::printf(", the whole answer\n");
    }
}

// Passes of a line of 8 stations with 8 ports each over a year up to now: one in twenty
// fails (at one of five stages), one in fifty is stopped, one in ten is the rework of a
// board met a thousand passes before. Made in one statement with the daily count built
// the same way (the trigger keeps it from then on).
const char *const fillPasses = R"SQL(
ALTER TABLE passes DISABLE TRIGGER pass_recorded;
INSERT INTO passes (recorded_at, station, operator, port, adapter, device_id, mac, recipe, result, stage, reason,
                    durations, first_pass)
SELECT date_trunc('second', now()) - (%1 - g) * (interval '1 year' / %1), 'station ' || (g % 8), 'Ana',
       '/dev/ttyUSB' || (g / 8 % 8), CASE WHEN g % 3 = 0 THEN '1a86:7523' ELSE '10c4:ea60' END,
       'b' || CASE WHEN rework THEN g - 1001 ELSE g END, '24:0A:C4:00:00:01', '3f2a9c0b1d4e',
       result, CASE WHEN result = 'done' THEN 'done'
                    ELSE (ARRAY['flashing','restarting','identifying','uploading','registering'])[g / 20 % 5 + 1] END,
       '', '{"flashing":41230,"restarting":2100,"identifying":300,"uploading":900,"registering":450}', NOT rework
  FROM generate_series(1, %1) g,
       LATERAL (SELECT g % 10 = 3 AND g > 1000 AS rework,
                       CASE WHEN g % 20 = 0 THEN 'failed' WHEN g % 50 = 1 THEN 'stopped' ELSE 'done' END AS result) r;
INSERT INTO pass_days
SELECT (recorded_at AT TIME ZONE 'UTC')::date, station, f.figure, f.key, count(*)
  FROM passes, LATERAL (VALUES ('result', result || CASE WHEN first_pass THEN ' first' ELSE '' END),
                               ('stage', CASE WHEN result = 'failed' THEN stage END),
                               ('port', CASE WHEN result = 'failed' THEN port END),
                               ('adapter', CASE WHEN result = 'failed' THEN adapter END)) f (figure, key)
 WHERE f.key IS NOT NULL GROUP BY 1, 2, 3, 4;
ALTER TABLE passes ENABLE TRIGGER pass_recorded;
ANALYZE passes; ANALYZE pass_days
)SQL";

PassRecord benchPass(int i)
{
    PassRecord pass;
    pass.recordedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    pass.station = "station 1";
    pass.operatorName = "Ana";
    pass.port = "/dev/ttyUSB3";
    pass.adapter = "10c4:ea60";
    // Every other one the rework of a board on record.
    pass.deviceId = i % 2 ? "new" + std::to_string(i) : "b" + std::to_string(1000 + i * 7);
    pass.mac = "24:0A:C4:1D:7E:50";
    pass.recipe = "3f2a9c0b1d4e";
    pass.result = "done";
    pass.stage = "done";
    pass.durations = R"({"flashing":41230,"restarting":2100,"identifying":300,"uploading":900,"registering":450})";
    return pass;
}

void passesAt(const QString &state, int passes)
{
    const QString uri = cluster({QStringLiteral("createdb"), state, QStringLiteral("passes")});
    PostgresRegistry registry;
    QString error;
    if (!registry.open(uri, QString(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return;
    }
    const double filled = run(uri, QString::fromUtf8(fillPasses).arg(passes).toUtf8().constData());
    const auto hours = registry.report(QString(), QString(), &error);
    std::printf("%d passes (filled in %.0f s; %d done, first-pass yield %.1f %%):\n", passes, filled,
                hours ? hours->done : -1, hours ? 100.0 * hours->firstPassesDone / std::max(1, hours->firstPasses) : 0.0);
    const double record = medianMs(51, [&](int i) { registry.recordPass(benchPass(i), &error); });
    const double earlier = medianMs(51, [&](int i) {
        registry.earlierPasses(QString::fromStdString(benchPass(i).deviceId), &error);
    });
    std::printf("  record a pass %.2f ms, what the line knew of its board before %.2f ms\n", record, earlier);
    const QString week = QDateTime::currentDateTimeUtc().addDays(-7).addSecs(-1234).toString(Qt::ISODate);
    const struct {
        const char *what;
        QString since, station;
    } reports[] = {
            {"the whole record", QString(), QString()},
            {"the whole record of one station", QString(), QStringLiteral("station 3")},
            {"the last week (from the middle of an hour)", week, QString()},
            {"the last week of one station", week, QStringLiteral("station 3")},
    };
    for (const auto &r : reports) {
        int counted = 0;
        const double ms = medianMs(5, [&](int) {
            const auto report = registry.report(r.since, r.station, &error);
            counted = report ? report->passes : -1;
            if (!report)
                std::fprintf(stderr, "%s\n", qPrintable(error));
        });
        std::printf("  report of %s: %.0f ms (%d passes)\n", r.what, ms, counted);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool full = qEnvironmentVariableIsSet("DAZ_BENCH_FULL");
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("cluster.state"));
    cluster({QStringLiteral("start"), state});
    // DAZ_BENCH_PART=history or =passes runs the one part.
    const QString part = qEnvironmentVariable("DAZ_BENCH_PART");
    if (part != QLatin1String("passes"))
        historyAt(state, full ? 1000000 : 10000);
    if (part != QLatin1String("history"))
        passesAt(state, full ? 10000000 : 100000);
    cluster({QStringLiteral("stop"), state});
    return 0;
}
