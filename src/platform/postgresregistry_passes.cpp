// The passes of the boards: a table only ever added to, beside the devices, and the line's
// yield counted on the server.
#include "postgresregistry.h"

#include "pgresults.h"
#include "protocol.h"

#include <libpq-fe.h>

#include <QDateTime>

#include <algorithm>
#include <map>

namespace {

using Params = PgSession::Params;
using namespace pgresults;

// `recorded_at` is the server's instant of the pass's end: its own clock less how long the
// record waited on the station, as the devices' `recorded` is. `first_pass` is set by the
// server at insert (no earlier pass of the same device id), whatever the station sends, and
// each pass is counted in `pass_days` at once, so that a report over millions of passes adds
// up a few rows per day instead of reading every pass: per UTC day and station, each
// figure's key (the result, with " first" for a first pass; the stage, port and adapter of a
// failed pass) and how many passes had it. The station may only add passes: the trigger
// that keeps the count runs with its owner's rights, so the count needs none of the
// station's.
const char *const makePasses[] = {
        "CREATE TABLE passes (number bigserial PRIMARY KEY, recorded_at timestamptz NOT NULL, "
        "station text NOT NULL, operator text NOT NULL, port text NOT NULL, adapter text NOT NULL, "
        "device_id text COLLATE \"C\" NOT NULL, mac text NOT NULL, recipe text NOT NULL, result text NOT NULL, "
        "stage text NOT NULL, reason text NOT NULL, durations json NOT NULL, first_pass boolean NOT NULL DEFAULT true)",
        "CREATE INDEX passes_device ON passes (device_id, recorded_at DESC, number DESC)",
        "CREATE INDEX passes_time ON passes (recorded_at)",
        "CREATE TABLE pass_days (day date NOT NULL, station text NOT NULL, figure text NOT NULL, key text NOT NULL, "
        "passes bigint NOT NULL, PRIMARY KEY (day, station, figure, key))",
        // Two stations recording the same board at once: the lock on its id orders them, so
        // that only one of them is its first pass.
        "CREATE FUNCTION pass_recorded() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
        "SET search_path FROM CURRENT AS $$\n"
        "DECLARE on_day date := (NEW.recorded_at AT TIME ZONE 'UTC')::date;\n"
        "BEGIN\n"
        "  IF NEW.device_id = '' THEN\n"
        "    NEW.first_pass := true;\n"
        "  ELSE\n"
        "    PERFORM pg_advisory_xact_lock(70202310, hashtext(NEW.device_id));\n"
        "    NEW.first_pass := NOT EXISTS (SELECT 1 FROM passes WHERE device_id = NEW.device_id);\n"
        "  END IF;\n"
        "  INSERT INTO pass_days AS d VALUES (on_day, NEW.station, 'result',\n"
        "    NEW.result || CASE WHEN NEW.first_pass THEN ' first' ELSE '' END, 1)\n"
        "  ON CONFLICT (day, station, figure, key) DO UPDATE SET passes = d.passes + 1;\n"
        "  IF NEW.result = 'failed' THEN\n"
        "    INSERT INTO pass_days AS d VALUES (on_day, NEW.station, 'stage', NEW.stage, 1),\n"
        "      (on_day, NEW.station, 'port', NEW.port, 1), (on_day, NEW.station, 'adapter', NEW.adapter, 1)\n"
        "    ON CONFLICT (day, station, figure, key) DO UPDATE SET passes = d.passes + 1;\n"
        "  END IF;\n"
        "  RETURN NEW;\n"
        "END$$",
        "CREATE TRIGGER pass_recorded BEFORE INSERT ON passes FOR EACH ROW EXECUTE FUNCTION pass_recorded()",
        nullptr,
};

const char *const passColumns =
        "to_char(recorded_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), station, operator, port, adapter, "
        "device_id, mac, recipe, result, stage, reason, durations";

// The words for a pass's text that holds a NUL, or "".
QString passNulRefusal(const PassRecord &pass)
{
    const std::pair<const char *, const std::string *> fields[] = {
            {"time", &pass.recordedAt}, {"station", &pass.station}, {"operator", &pass.operatorName},
            {"port", &pass.port},       {"adapter", &pass.adapter}, {"device id", &pass.deviceId},
            {"MAC", &pass.mac},         {"recipe", &pass.recipe},   {"result", &pass.result},
            {"stage", &pass.stage},     {"reason", &pass.reason},   {"durations", &pass.durations},
    };
    for (const auto &[name, value] : fields)
        if (value->find('\0') != std::string::npos)
            return nulRefusal(QStringLiteral("The pass's %1").arg(QLatin1String(name)));
    return QString();
}

std::string field(const PGresult *result, int row, int column)
{
    return std::string(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
}

PassRecord passAt(const PGresult *r, int row)
{
    PassRecord pass;
    std::string *const fields[] = {&pass.recordedAt, &pass.station, &pass.operatorName, &pass.port,
                                   &pass.adapter,    &pass.deviceId, &pass.mac,         &pass.recipe,
                                   &pass.result,     &pass.stage,    &pass.reason,      &pass.durations};
    for (int column = 0; column < 12; ++column)
        *fields[column] = field(r, row, column);
    return pass;
}

const QString passesMissing = QStringLiteral(
        "The registry has no table of passes yet, and this login may not make it: open the registry once as its "
        "owner (%1)");

// The report's figures in one statement, counted as passReport() counts them. The whole days
// of the window come from `pass_days`; the passes of its first, partial day and of the day
// under way are read one by one (by `passes_time`), and so are those of the chart's last 24
// hours and of the last hour, so that every edge is exact to the second. $1 the window's
// start ("" for all), $2 the station ("" for all). Each row is a kind of figure, its key and
// its count; the last one is the report's moment and the chart's first hour.
const char *const reportStatement = R"SQL(
WITH w AS (
  SELECT CASE WHEN $1 = '' THEN '-infinity'::timestamptz ELSE $1::timestamptz END AS since,
         date_trunc('second', now()) AS until
), e AS (
  SELECT since, until,
         date_trunc('day', until AT TIME ZONE 'UTC') AS today,
         least(date_trunc('day', until AT TIME ZONE 'UTC'),
               date_trunc('day', (since AT TIME ZONE 'UTC') - interval '1 microsecond') + interval '1 day') AS whole_from,
         greatest(date_trunc('hour', since AT TIME ZONE 'UTC'),
                  date_trunc('hour', until AT TIME ZONE 'UTC') - interval '23 hours') AS chart_from
  FROM w
), edges AS (
  SELECT p.result, p.first_pass, p.stage, p.port, p.adapter
    FROM passes p
   WHERE ((p.recorded_at >= (SELECT since FROM e) AND p.recorded_at < (SELECT whole_from AT TIME ZONE 'UTC' FROM e))
          OR (p.recorded_at >= (SELECT greatest(since, today AT TIME ZONE 'UTC') FROM e)
              AND p.recorded_at <= (SELECT until FROM e)))
     AND ($2 = '' OR p.station = $2)
), figures AS (
  SELECT d.figure, d.key, d.passes
    FROM pass_days d
   WHERE d.day >= (SELECT whole_from::date FROM e) AND d.day < (SELECT today::date FROM e)
     AND ($2 = '' OR d.station = $2)
  UNION ALL
  SELECT f.figure, f.key, 1
    FROM edges, LATERAL (VALUES ('result', result || CASE WHEN first_pass THEN ' first' ELSE '' END),
                                ('stage', CASE WHEN result = 'failed' THEN stage END),
                                ('port', CASE WHEN result = 'failed' THEN port END),
                                ('adapter', CASE WHEN result = 'failed' THEN adapter END)) f (figure, key)
   WHERE f.key IS NOT NULL
)
SELECT figure, key, sum(passes)::bigint FROM figures GROUP BY figure, key
UNION ALL
SELECT 'hour', to_char(date_trunc('hour', p.recorded_at AT TIME ZONE 'UTC'), 'YYYY-MM-DD"T"HH24:00:00"Z"'), count(*)
  FROM passes p
 WHERE p.result = 'done' AND p.recorded_at >= (SELECT greatest(since, chart_from AT TIME ZONE 'UTC') FROM e)
   AND p.recorded_at <= (SELECT until FROM e) AND ($2 = '' OR p.station = $2)
 GROUP BY 2
UNION ALL
SELECT 'last hour', '', count(*)
  FROM passes p
 WHERE p.result = 'done' AND p.recorded_at > (SELECT greatest(until - interval '1 hour', since - interval '1 microsecond') FROM e)
   AND p.recorded_at <= (SELECT until FROM e) AND ($2 = '' OR p.station = $2)
UNION ALL
SELECT 'until', to_char(until AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'), extract(epoch FROM chart_from)::bigint
  FROM e
)SQL";


} // namespace

bool PostgresRegistry::makePassTables(QString *error)
{
    if (!runBoth("BEGIN", schemaLock, error))
        return false;
    // Another station may have made them while this one waited for the lock.
    const Result found = m_session.exec("SELECT to_regclass('passes') IS NOT NULL");
    Result failed;
    const bool made = ok(found) && (*PQgetvalue(found.get(), 0, 0) == 't' || runSteps(makePasses, &failed));
    const Result committed = made ? m_session.exec("COMMIT") : Result();
    if (made && ok(committed))
        return true;
    // A role that may not make them goes on with the devices; recordPass() says why.
    const Result *why = made ? &committed : failed ? &failed : &found;
    *error = failure(*why);
    if (!isOpen())
        return false;
    error->clear();
    return true;
}

SharedRegistry::UpsertResult PostgresRegistry::recordPass(const PassRecord &pass, QString *error)
{
    if (const QString refusal = passNulRefusal(pass); !refusal.isEmpty()) {
        *error = refusal;
        return {UpsertOutcome::refused};
    }
    if (!isOpen()) {
        *error = failure({});
        return {UpsertOutcome::unreachable};
    }
    const auto q = [](const std::string &text) { return QString::fromStdString(text); };
    Params params;
    params << QString::number(secondsWaited(q(pass.recordedAt))) << pass.station << pass.operatorName << pass.port
           << pass.adapter << pass.deviceId << pass.mac << pass.recipe << pass.result << pass.stage << pass.reason
           << pass.durations;
    const Result result = m_session.exec(
            "INSERT INTO passes (recorded_at, station, operator, port, adapter, device_id, mac, recipe, result, stage, "
            "reason, durations) VALUES (date_trunc('second', now()) - $1::bigint * interval '1 second', $2, $3, $4, $5, "
            "$6, $7, $8, $9, $10, $11, $12)",
            params);
    if (ok(result)) {
        error->clear();
        return {UpsertOutcome::stored};
    }
    const QByteArray state = sqlState(result);
    const bool refused = isOpen() && refusesTheRecord(state);
    *error = failure(result);
    if (state == "42P01")
        *error = passesMissing.arg(*error);
    if (!refused)
        close();
    return {refused ? UpsertOutcome::refused : UpsertOutcome::unreachable};
}

std::optional<std::vector<PassRecord>> PostgresRegistry::passesOf(const QString &id, QString *error)
{
    if (!canAsk(id, QStringLiteral("The device id"), error))
        return std::nullopt;
    Params params;
    params << id;
    const QByteArray statement = QStringLiteral("SELECT %1 FROM passes WHERE device_id = $1 "
                                                "ORDER BY recorded_at DESC, number DESC")
                                         .arg(QLatin1String(passColumns))
                                         .toUtf8();
    const Result result = m_session.exec(statement.constData(), params);
    if (!ok(result)) {
        *error = failure(result);
        return std::nullopt;
    }
    error->clear();
    std::vector<PassRecord> passes;
    for (int row = 0; row < PQntuples(result.get()); ++row)
        passes.push_back(passAt(result.get(), row));
    return passes;
}

std::optional<EarlierPasses> PostgresRegistry::earlierPasses(const QString &id, QString *error)
{
    if (!canAsk(id, QStringLiteral("The device id"), error))
        return std::nullopt;
    error->clear();
    // A board that never gave an id has no passes of its own.
    if (id.isEmpty())
        return EarlierPasses{};
    Params params;
    params << id;
    const Result result = m_session.exec(
            "SELECT (SELECT count(*) FROM passes WHERE device_id = $1), d.at, d.station, d.operator, "
            "(SELECT mac FROM devices WHERE id = $1), "
            "(SELECT mac FROM passes WHERE device_id = $1 AND result = 'done' AND mac <> '' ORDER BY recorded_at DESC, number DESC LIMIT 1) "
            "FROM (SELECT 1) one LEFT JOIN LATERAL (SELECT to_char(recorded_at AT TIME ZONE 'UTC', "
            "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') AS at, station, operator FROM passes WHERE device_id = $1 "
            "AND result = 'done' ORDER BY recorded_at DESC, number DESC LIMIT 1) d ON true",
            params);
    if (!ok(result)) {
        *error = failure(result);
        return std::nullopt;
    }
    const PGresult *r = result.get();
    EarlierPasses earlier;
    earlier.count = QByteArray(PQgetvalue(r, 0, 0)).toInt();
    earlier.lastDoneAt = field(r, 0, 1);
    earlier.lastDoneStation = field(r, 0, 2);
    earlier.lastDoneOperator = field(r, 0, 3);
    // The devices' row keeps the board's key: the MAC it carries, as the board gives it.
    if (!PQgetisnull(r, 0, 4))
        if (const auto identity = decodeDeviceKey(field(r, 0, 4)))
            earlier.heldMac = identity->macaddress;
    if (earlier.heldMac.empty())
        earlier.heldMac = field(r, 0, 5);
    return earlier;
}

std::optional<PassReport> PostgresRegistry::report(const QString &since, const QString &station, QString *error)
{
    if (!canAsk(since, QStringLiteral("The report's start"), error) || !canAsk(station, QStringLiteral("The station"), error))
        return std::nullopt;
    Params params;
    params << since << station;
    const Result result = m_session.exec(reportStatement, params);
    if (!ok(result)) {
        *error = failure(result);
        return std::nullopt;
    }
    error->clear();
    PassReport report;
    report.since = since.toStdString();
    report.station = station.toStdString();
    std::map<std::string, int> byHour, byStage, byPort, byAdapter;
    qint64 firstHour = 0;
    const PGresult *r = result.get();
    for (int row = 0; row < PQntuples(r); ++row) {
        const std::string kind = field(r, row, 0);
        const std::string key = field(r, row, 1);
        const qint64 n = QByteArray(PQgetvalue(r, row, 2)).toLongLong();
        const int count = static_cast<int>(n);
        if (kind == "result") {
            const bool first = key.ends_with(" first");
            const std::string result = first ? key.substr(0, key.size() - 6) : key;
            report.passes += count;
            report.done += result == "done" ? count : 0;
            report.failed += result == "failed" ? count : 0;
            report.stopped += result == "stopped" ? count : 0;
            report.firstPasses += first ? count : 0;
            report.firstPassesDone += first && result == "done" ? count : 0;
        } else if (kind == "hour") {
            byHour[key] = count;
        } else if (kind == "stage") {
            byStage[key] = count;
        } else if (kind == "port") {
            byPort[key] = count;
        } else if (kind == "adapter") {
            byAdapter[key] = count;
        } else if (kind == "last hour") {
            report.doneLastHour = count;
        } else if (kind == "until") {
            report.until = key;
            firstHour = n;
        }
    }
    // Every hour of the chart, those without a board done included.
    const QDateTime until = QDateTime::fromString(QString::fromStdString(report.until), Qt::ISODate);
    for (QDateTime hour = QDateTime::fromSecsSinceEpoch(firstHour, Qt::UTC); hour <= until; hour = hour.addSecs(3600)) {
        const std::string key = hour.toString(QStringLiteral("yyyy-MM-ddTHH:00:00Z")).toStdString();
        const auto found = byHour.find(key);
        report.doneByHour.push_back({key, found == byHour.end() ? 0 : found->second});
    }
    report.failuresByStage = countsMostFirst(byStage);
    report.failuresByPort = countsMostFirst(byPort);
    report.failuresByAdapter = countsMostFirst(byAdapter);
    return report;
}
