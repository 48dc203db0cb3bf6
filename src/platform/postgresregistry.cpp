#include "postgresregistry.h"

#include "pgresults.h"
#include "registryaddress.h"
#include "sharedrows.h"

#include <libpq-fe.h>

namespace {

using Params = PgSession::Params;
using namespace pgresults;

// A row of the history's columns (columnsOfHistory), without its config and widget texts.
SharedRegistry::Row historyRow(const PGresult *result, int row)
{
    return {text(result, row, 0), text(result, row, 1), text(result, row, 2), text(result, row, 3),
            text(result, row, 4), {}, {}};
}

// A login that reached the server and was turned away, as opposed to a server not there.
bool loginRefused(const PgSession::Login &login)
{
    static const char *const signs[] = {"authentication failed", "no password supplied", "pg_hba.conf",
                                        "does not exist", "permission denied"};
    if (login.needsPassword)
        return true;
    for (const char *sign : signs)
        if (login.detail.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    return false;
}

bool tlsRefused(const QString &detail)
{
    return detail.contains(QLatin1String("SSL")) || detail.contains(QLatin1String("certificate"));
}

QString rowNulRefusal(const SharedRegistry::Row &row)
{
    const std::pair<const char *, const QString *> fields[] = {
            {"id", &row.id},           {"MAC", &row.mac},         {"hash", &row.hash},    {"upload time", &row.uploaded},
            {"station", &row.station}, {"config", &row.config}, {"widget", &row.widget},
    };
    for (const auto &[name, value] : fields)
        if (value->contains(QChar(0)))
            return nulRefusal(QStringLiteral("The record's %1").arg(QLatin1String(name)));
    return QString();
}

// `uploaded` is the station's fixed-width UTC text, kept as it wrote it. `recorded` orders
// the records: the server's instant of the upload, its own clock less the time the record
// waited on the station, so that no station's clock decides.
const char *const makeTables[] = {
        "CREATE TABLE IF NOT EXISTS registry_schema (version integer NOT NULL)",
        "CREATE TABLE IF NOT EXISTS devices (id text COLLATE \"C\" PRIMARY KEY, mac text NOT NULL, "
        "hash text NOT NULL, uploaded text COLLATE \"C\" NOT NULL, station text NOT NULL, "
        "config text NOT NULL, widget text NOT NULL, recorded timestamptz NOT NULL)",
        "CREATE INDEX IF NOT EXISTS devices_newest ON devices (recorded DESC, id DESC)",
        "INSERT INTO registry_schema (version) VALUES (2)",
        nullptr,
};

// Version 1 ordered by `uploaded`: its rows keep that order, and a text that is no time goes
// first. A large table takes a while, once.
const char *const version1To2[] = {
        "SET LOCAL statement_timeout = 0",
        "CREATE FUNCTION pg_temp.registry_instant(t text) RETURNS timestamptz LANGUAGE plpgsql AS "
        "$$BEGIN RETURN t::timestamptz; EXCEPTION WHEN others THEN RETURN '-infinity'; END$$",
        "ALTER TABLE devices ADD COLUMN recorded timestamptz",
        "UPDATE devices SET recorded = pg_temp.registry_instant(uploaded)",
        "ALTER TABLE devices ALTER COLUMN recorded SET NOT NULL",
        "DROP INDEX IF EXISTS devices_newest",
        "CREATE INDEX devices_newest ON devices (recorded DESC, id DESC)",
        "UPDATE registry_schema SET version = 2",
        nullptr,
};
const int slowStatementFactor = 10;

const char *const columnsOfHistory = "id, mac, hash, uploaded, station";

// The condition of the rows whose id, MAC or hash holds `search` ("" for all) and its
// parameters, $1 and $2.
std::pair<QString, Params> searchFilter(const QString &search)
{
    if (search.isEmpty())
        return {};
    Params params;
    params << containsPattern(search.toStdString()) << keyTextPattern(search.toStdString());
    return {QStringLiteral(" WHERE id ILIKE $1 ESCAPE '\\' OR mac ~* $2 OR hash ILIKE $1 ESCAPE '\\'"), params};
}

QString newerTables(int version)
{
    return QStringLiteral("The registry's tables are of version %1, newer than this program knows (%2): "
                          "update the program")
            .arg(version)
            .arg(PostgresRegistry::schemaVersion);
}

} // namespace

QString PostgresRegistry::addressProblem(const QString &uri)
{
    return registryAddressProblem(uri);
}

bool PostgresRegistry::open(const QString &uri, const QString &password, QString *error)
{
    close();
    *error = addressProblem(uri);
    if (!error->isEmpty())
        return false;
    if (password.contains(QChar(0))) {
        *error = nulRefusal(QStringLiteral("The registry password"));
        return false;
    }
    const RegistryLoginOptions options(uri, password, m_caFile, m_session.timeLimit());
    const PgSession::Login login = m_session.connect(options.keywords(), options.values());
    if (!login.ok) {
        // Some values are checked only when used: "port" that is not a number, say.
        if (login.late)
            *error = login.detail;
        else if (login.detail.contains(QLatin1String("for connection option")) || login.detail.startsWith(QLatin1String("invalid ")))
            *error = registryAddressRefusal(login.detail);
        else if (loginRefused(login))
            *error = QStringLiteral("The registry server refused the login: %1").arg(login.detail);
        else if (tlsRefused(login.detail))
            *error = QStringLiteral("The registry server offers no TLS connection with a certificate this station "
                                    "trusts, and the password never travels in the clear (a private certificate "
                                    "authority goes in settings/caFile): %1")
                             .arg(login.detail);
        else
            *error = registryUnreachableText(login.detail);
        return false;
    }
    if (!limitStatements(error) || !ensureSchema(error)) {
        close();
        return false;
    }
    return true;
}

bool PostgresRegistry::limitStatements(QString *error)
{
    // The server ends a statement a little before the program would stop waiting for it,
    // and one that waits for a lock sooner still, so that the reason is the server's own.
    const int limit = m_session.timeLimit();
    Params params;
    params << QString::number(limit * 9 / 10) << QString::number(limit / 2);
    const Result result = m_session.exec(
            "SELECT set_config('statement_timeout', $1, false), set_config('lock_timeout', $2, false)", params);
    if (!ok(result)) {
        *error = failure(result);
        return false;
    }
    return true;
}

bool PostgresRegistry::ensureSchema(QString *error)
{
    // Most opens find the tables made: a look needs only the right to read them.
    const Result look = m_session.exec("SELECT max(version), to_regclass('passes') IS NOT NULL FROM registry_schema");
    if (ok(look)) {
        const int version = QByteArray(PQgetvalue(look.get(), 0, 0)).toInt();
        if (version == schemaVersion)
            return *PQgetvalue(look.get(), 0, 1) == 't' || makePassTables(error);
        if (version > schemaVersion) {
            *error = newerTables(version);
            return false;
        }
    } else if (sqlState(look) != "42P01") { // anything but a table that is not there
        *error = failure(look);
        return false;
    }
    return makeOrChangeTables(error) && makePassTables(error);
}

bool PostgresRegistry::makeOrChangeTables(QString *error)
{
    if (!runBoth("BEGIN", schemaLock, error))
        return false;
    // Another station may have made or changed them while this one waited for the lock.
    Result found = m_session.exec("SELECT to_regclass('registry_schema') IS NOT NULL");
    int version = 0;
    if (ok(found) && *PQgetvalue(found.get(), 0, 0) == 't')
        found = m_session.exec("SELECT coalesce(max(version), 0) FROM registry_schema");
    if (!ok(found)) {
        *error = failure(found);
        return false;
    }
    version = QByteArray(PQgetvalue(found.get(), 0, 0)).toInt();
    if (version > schemaVersion) {
        m_session.exec("ROLLBACK");
        *error = newerTables(version);
        return false;
    }
    Result done;
    if (!runSteps(version == 0 ? makeTables : version == 1 ? version1To2 : nullptr, &done)) {
        const bool notAllowed = sqlState(done) == "42501";
        *error = failure(done);
        if (notAllowed && version == 0)
            *error = QStringLiteral("The registry's tables are missing, and this login may not make them: open the "
                                    "registry once as the role that is to own them (%1)")
                             .arg(*error);
        else if (notAllowed)
            *error = QStringLiteral("The registry's tables are of version %1 and this program needs version %2: open "
                                    "the registry once as the tables' owner, who may change them (%3)")
                             .arg(version)
                             .arg(schemaVersion)
                             .arg(*error);
        return false;
    }
    if (version == 0) {
        // Searching a million rows for a part of an id needs trigrams; a server without the
        // extension (or a role not allowed to add it) still works, only slower.
        m_session.exec("SAVEPOINT search");
        if (ok(m_session.exec("CREATE EXTENSION IF NOT EXISTS pg_trgm"))
            && ok(m_session.exec("CREATE INDEX IF NOT EXISTS devices_search ON devices USING gin "
                                 "(id gin_trgm_ops, mac gin_trgm_ops, hash gin_trgm_ops)")))
            m_session.exec("RELEASE SAVEPOINT search");
        else
            m_session.exec("ROLLBACK TO SAVEPOINT search");
    }
    const Result committed = m_session.exec("COMMIT");
    if (!ok(committed)) {
        *error = failure(committed);
        return false;
    }
    return true;
}

bool PostgresRegistry::runSteps(const char *const *steps, Result *failed)
{
    for (; steps && *steps; ++steps) {
        Result done = m_session.exec(*steps, Params(), m_session.timeLimit() * slowStatementFactor);
        if (!ok(done)) {
            *failed = std::move(done);
            return false;
        }
    }
    return true;
}

bool PostgresRegistry::runBoth(const char *first, const char *second, QString *error)
{
    Result result = m_session.exec(first);
    if (ok(result))
        result = m_session.exec(second);
    if (!ok(result))
        *error = failure(result);
    return ok(result);
}

QString PostgresRegistry::failure(const Result &result)
{
    if (!m_session.isOpen())
        return m_session.lostReason().isEmpty() ? QStringLiteral("not connected to the registry server")
                                                : m_session.lostReason();
    const QByteArray state = sqlState(result);
    const QString detail = libpqText(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(m_session.connection()));
    // A failed statement inside a transaction leaves it aborted.
    if (PQtransactionStatus(m_session.connection()) != PQTRANS_IDLE)
        m_session.exec("ROLLBACK");
    if (state == "55P03")
        return QStringLiteral("The registry server is busy: another session holds a lock on its devices and did not "
                              "let go within %1 (%2)")
                .arg(secondsText(m_session.timeLimit() / 2), detail);
    if (state == "57014")
        return QStringLiteral("The registry server did not finish within %1 (%2)")
                .arg(secondsText(m_session.timeLimit()), detail);
    return QStringLiteral("The registry server refused: %1").arg(detail);
}

SharedRegistry::UpsertResult PostgresRegistry::upsert(const Row &row, QString *error)
{
    if (const QString refusal = rowNulRefusal(row); !refusal.isEmpty()) {
        *error = refusal;
        return {UpsertOutcome::refused};
    }
    if (!isOpen()) {
        *error = failure({});
        return {UpsertOutcome::unreachable};
    }
    // In whole seconds, as `uploaded` is: two records of one second are a tie, which the later
    // sent wins.
    const qint64 waited = secondsWaited(row.uploaded);
    Params params;
    params << row.id << row.mac << row.hash << row.uploaded << row.station << row.config << row.widget
           << QString::number(waited);
    // The latest upload wins, whichever station sends its record first.
    const Result result = m_session.exec(
            "INSERT INTO devices (id, mac, hash, uploaded, station, config, widget, recorded) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, date_trunc('second', now()) - $8::bigint * interval '1 second') "
            "ON CONFLICT (id) DO UPDATE SET mac = excluded.mac, hash = excluded.hash, uploaded = excluded.uploaded, "
            "station = excluded.station, config = excluded.config, widget = excluded.widget, "
            "recorded = excluded.recorded WHERE excluded.recorded >= devices.recorded RETURNING 1",
            params);
    if (!ok(result)) {
        const bool refused = isOpen() && refusesTheRecord(sqlState(result));
        *error = failure(result);
        if (!refused)
            close();
        return {refused ? UpsertOutcome::refused : UpsertOutcome::unreachable};
    }
    error->clear();
    if (PQntuples(result.get()) > 0)
        return {UpsertOutcome::stored};
    *error = newerRecordHeld(row.id);
    return {UpsertOutcome::unchanged};
}

QString PostgresRegistry::newerRecordHeld(const QString &id)
{
    // Asked only in this rare case, so recording stays one statement.
    Params params;
    params << id;
    const Result holder = m_session.exec("SELECT station, uploaded FROM devices WHERE id = $1", params);
    if (!ok(holder) || PQntuples(holder.get()) == 0)
        return QStringLiteral("The registry holds a newer record of device \"%1\": this one changed nothing").arg(id);
    return QStringLiteral("The registry holds a newer record of device \"%1\", from station \"%2\" (uploaded %3): "
                          "this one changed nothing")
            .arg(id, text(holder.get(), 0, 0), text(holder.get(), 0, 1));
}

std::optional<SharedRegistry::Row> PostgresRegistry::find(const QString &id, QString *error)
{
    if (id.contains(QChar(0))) {
        *error = nulRefusal(QStringLiteral("The device id"));
        return std::nullopt;
    }
    if (!isOpen()) {
        *error = failure({});
        return std::nullopt;
    }
    Params params;
    params << id;
    const Result result = m_session.exec(
            "SELECT id, mac, hash, uploaded, station, config, widget FROM devices WHERE id = $1", params);
    if (!ok(result)) {
        *error = failure(result);
        return std::nullopt;
    }
    error->clear();
    if (PQntuples(result.get()) == 0)
        return std::nullopt;
    const PGresult *r = result.get();
    return Row{text(r, 0, 0), text(r, 0, 1), text(r, 0, 2), text(r, 0, 3),
               text(r, 0, 4), text(r, 0, 5), text(r, 0, 6)};
}

std::optional<SharedRegistry::Page> PostgresRegistry::page(const QString &search, qint64 offset, int limit,
                                                           bool withTotal, QString *error)
{
    if (search.contains(QChar(0))) {
        *error = nulRefusal(QStringLiteral("The search"));
        return std::nullopt;
    }
    if (!isOpen()) {
        *error = failure({});
        return std::nullopt;
    }
    const auto [where, params] = searchFilter(search);
    Params pageParams = params;
    pageParams << QString::number(limit) << QString::number(offset);
    const int n = params.count();
    const QByteArray statement = QStringLiteral("SELECT %1 FROM devices%2 ORDER BY recorded DESC, id DESC "
                                                "LIMIT $%3 OFFSET $%4")
                                         .arg(QLatin1String(columnsOfHistory), where)
                                         .arg(n + 1)
                                         .arg(n + 2)
                                         .toUtf8();
    const Result rows = m_session.exec(statement.constData(), pageParams);
    if (!ok(rows)) {
        *error = failure(rows);
        return std::nullopt;
    }
    Page page;
    const PGresult *r = rows.get();
    for (int i = 0; i < PQntuples(r); ++i)
        page.rows.push_back(historyRow(r, i));
    if (withTotal) {
        const QByteArray count = (QStringLiteral("SELECT count(*) FROM devices") + where).toUtf8();
        const Result total = m_session.exec(count.constData(), params);
        if (!ok(total)) {
            *error = failure(total);
            return std::nullopt;
        }
        page.total = QByteArray(PQgetvalue(total.get(), 0, 0)).toLongLong();
    }
    return page;
}

bool PostgresRegistry::forEachRow(const QString &search, const std::function<bool(const Row &row)> &each,
                                  QString *error)
{
    if (search.contains(QChar(0))) {
        *error = nulRefusal(QStringLiteral("The search"));
        return false;
    }
    if (!isOpen()) {
        *error = failure({});
        return false;
    }
    // A million rows take longer than one statement may: the bound is on each wait for the
    // next row instead, in a transaction of the export's own.
    if (!runBoth("BEGIN", "SET LOCAL statement_timeout = 0", error))
        return false;
    // One row at a time as the server sends it: an export of a million rows never holds them all.
    const auto [where, params] = searchFilter(search);
    const QByteArray statement = QStringLiteral("SELECT %1 FROM devices%2 ORDER BY recorded DESC, id DESC")
                                         .arg(QLatin1String(columnsOfHistory), where)
                                         .toUtf8();
    if (!m_session.sendSingleRows(statement.constData(), params)) {
        *error = failure({});
        return false;
    }
    bool stopped = false;
    Result failed;
    while (Result result = m_session.next()) {
        const PGresult *raw = result.get();
        const ExecStatusType status = PQresultStatus(raw);
        if (status == PGRES_SINGLE_TUPLE && !stopped) {
            if (!each(historyRow(raw, 0))) {
                stopped = true;
                // The rest is not wanted: the server stops sending it.
                m_session.cancel();
            }
        } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && !stopped && !failed) {
            failed = std::move(result);
        }
    }
    if (!isOpen()) {
        *error = failure({});
        return false;
    }
    if (failed) {
        *error = failure(failed);
        return false;
    }
    m_session.exec("ROLLBACK");
    if (!isOpen()) {
        *error = failure({});
        return false;
    }
    return !stopped;
}
