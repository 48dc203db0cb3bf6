#include "postgresregistry.h"

#include "sharedrows.h"

#include <libpq-fe.h>

#include <QStringList>

#include <memory>

namespace {

struct ResultFree {
    void operator()(PGresult *result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// Parameters of one statement, kept alive as UTF-8 while it runs.
class Params
{
public:
    Params &operator<<(const QString &text)
    {
        m_bytes.push_back(text.toUtf8());
        return *this;
    }
    Params &operator<<(const std::string &text)
    {
        m_bytes.push_back(QByteArray::fromStdString(text));
        return *this;
    }
    int count() const { return static_cast<int>(m_bytes.size()); }
    std::vector<const char *> values() const
    {
        std::vector<const char *> values;
        for (const QByteArray &bytes : m_bytes)
            values.push_back(bytes.constData());
        return values;
    }

private:
    std::vector<QByteArray> m_bytes;
};

Result run(PGconn *conn, const char *statement, const Params &params = Params())
{
    const auto values = params.values();
    return Result(PQexecParams(conn, statement, params.count(), nullptr, values.empty() ? nullptr : values.data(),
                               nullptr, nullptr, 0));
}

bool ok(const Result &result)
{
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

QString text(const PGresult *result, int row, int column)
{
    return QString::fromUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

// libpq's messages end with a line break and may run over several lines.
QString oneLine(const char *message)
{
    return QString::fromUtf8(message).trimmed().replace(QLatin1Char('\n'), QStringLiteral("; "));
}

// A login that reached the server and was turned away, as opposed to a server not there.
bool loginRefused(PGconn *conn, const QString &detail)
{
    static const char *const signs[] = {"authentication failed", "no password supplied", "pg_hba.conf",
                                        "does not exist", "permission denied"};
    if (PQconnectionNeedsPassword(conn))
        return true;
    for (const char *sign : signs)
        if (detail.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    return false;
}

// Every station may open a registry whose tables are still missing at the same moment: the
// first makes them, the others wait for it under this lock.
const char *const schemaLock = "SELECT pg_advisory_xact_lock(7020231001)";

const char *const columnsOfHistory = "id, mac, hash, uploaded, station";

} // namespace

QString sharedRegistryPasswordRefusal()
{
    return QStringLiteral("The registry address holds a password; take it out of the address and keep it in the "
                          "credential store (key \"registryPassword\"), or in libpq's password file (~/.pgpass, or "
                          "the file PGPASSFILE names) or service file (~/.pg_service.conf, or PGSERVICEFILE)");
}

PostgresRegistry::~PostgresRegistry()
{
    close();
}

void PostgresRegistry::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

QString PostgresRegistry::addressProblem(const QString &uri)
{
    const QByteArray address = uri.toUtf8();
    char *parseError = nullptr;
    PQconninfoOption *options = PQconninfoParse(address.constData(), &parseError);
    if (!options) {
        // The message never repeats the address: it could hold a password.
        const QString problem = QStringLiteral("The registry address is not a PostgreSQL connection URI (%1)")
                                        .arg(parseError ? oneLine(parseError) : QStringLiteral("out of memory"));
        PQfreemem(parseError);
        return problem;
    }
    bool holdsPassword = false;
    for (const PQconninfoOption *option = options; option->keyword; ++option)
        if (qstrcmp(option->keyword, "password") == 0 && option->val && *option->val)
            holdsPassword = true;
    PQconninfoFree(options);
    return holdsPassword ? sharedRegistryPasswordRefusal() : QString();
}

bool PostgresRegistry::open(const QString &uri, const QString &password, QString *error)
{
    close();
    *error = addressProblem(uri);
    if (!error->isEmpty())
        return false;
    const QByteArray address = uri.toUtf8();

    // Those before "dbname" are defaults the address may change; the password after it is
    // the credential store's, which the address cannot hold.
    const QByteArray secret = password.toUtf8();
    std::vector<const char *> keywords{"connect_timeout", "application_name", "client_encoding", "dbname"};
    std::vector<const char *> values{"10", "daz-uvezer", "UTF8", address.constData()};
    if (!secret.isEmpty()) {
        keywords.push_back("password");
        values.push_back(secret.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString detail = m_conn ? oneLine(PQerrorMessage(m_conn)) : QStringLiteral("out of memory");
        // Some values are checked only when used: "port" that is not a number, say.
        const bool badAddress = detail.contains(QLatin1String("for connection option"));
        *error = badAddress ? QStringLiteral("The registry address is not a PostgreSQL connection URI (%1)").arg(detail)
                 : m_conn && loginRefused(m_conn, detail)
                         ? QStringLiteral("The registry server refused the login: %1").arg(detail)
                         : QStringLiteral("The registry server cannot be reached: %1").arg(detail);
        close();
        return false;
    }
    PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr);
    if (!ensureSchema(error)) {
        close();
        return false;
    }
    return true;
}

bool PostgresRegistry::ensureSchema(QString *error)
{
    if (!ok(run(m_conn, "BEGIN")) || !ok(run(m_conn, schemaLock))
        || !ok(run(m_conn, "CREATE TABLE IF NOT EXISTS registry_schema (version integer NOT NULL)"))) {
        *error = lastError();
        return false;
    }
    const Result versions = run(m_conn, "SELECT max(version) FROM registry_schema");
    if (!ok(versions)) {
        *error = lastError();
        return false;
    }
    const bool fresh = PQgetisnull(versions.get(), 0, 0);
    const int version = fresh ? 0 : QByteArray(PQgetvalue(versions.get(), 0, 0)).toInt();
    if (version > schemaVersion) {
        run(m_conn, "ROLLBACK");
        *error = QStringLiteral("The registry's tables are of version %1, newer than this program knows (%2): "
                                "update the program")
                         .arg(version)
                         .arg(schemaVersion);
        return false;
    }
    if (fresh) {
        // `uploaded` is the registry's fixed-width UTC text: compared byte by byte ("C") it
        // sorts by time. Texts, not JSON, so the bytes and the hash stay checkable.
        const char *const statements[] = {
                "CREATE TABLE IF NOT EXISTS devices (id text COLLATE \"C\" PRIMARY KEY, mac text NOT NULL, "
                "hash text NOT NULL, uploaded text COLLATE \"C\" NOT NULL, station text NOT NULL, "
                "config text NOT NULL, widget text NOT NULL)",
                "CREATE INDEX IF NOT EXISTS devices_newest ON devices (uploaded DESC, id DESC)",
                "INSERT INTO registry_schema (version) VALUES (1)",
        };
        for (const char *statement : statements)
            if (!ok(run(m_conn, statement))) {
                *error = lastError();
                return false;
            }
        // Searching a million rows for a part of an id needs trigrams; a server without the
        // extension (or a role not allowed to add it) still works, only slower.
        run(m_conn, "SAVEPOINT search");
        if (ok(run(m_conn, "CREATE EXTENSION IF NOT EXISTS pg_trgm"))
            && ok(run(m_conn, "CREATE INDEX IF NOT EXISTS devices_search ON devices USING gin "
                              "(id gin_trgm_ops, mac gin_trgm_ops, hash gin_trgm_ops)")))
            run(m_conn, "RELEASE SAVEPOINT search");
        else
            run(m_conn, "ROLLBACK TO SAVEPOINT search");
    }
    if (!ok(run(m_conn, "COMMIT"))) {
        *error = lastError();
        return false;
    }
    return true;
}

QString PostgresRegistry::lastError()
{
    if (!m_conn)
        return QStringLiteral("not connected to the registry server");
    const QString detail = oneLine(PQerrorMessage(m_conn));
    if (PQstatus(m_conn) != CONNECTION_OK) {
        close();
        return QStringLiteral("The registry server cannot be reached: %1").arg(detail);
    }
    // A failed statement inside a transaction leaves it aborted; nothing here spans two.
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PQclear(PQexec(m_conn, "ROLLBACK"));
    return QStringLiteral("The registry server refused: %1").arg(detail);
}

SharedRegistry::UpsertResult PostgresRegistry::upsert(const Row &row, QString *error)
{
    if (!m_conn) {
        *error = lastError();
        return {UpsertOutcome::unreachable};
    }
    Params params;
    params << row.id << row.mac << row.hash << row.uploaded << row.station << row.config << row.widget;
    // The newest upload wins, whichever station sends its record first.
    const Result result = run(m_conn,
                              "INSERT INTO devices (id, mac, hash, uploaded, station, config, widget) "
                              "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (id) DO UPDATE SET "
                              "mac = excluded.mac, hash = excluded.hash, uploaded = excluded.uploaded, "
                              "station = excluded.station, config = excluded.config, widget = excluded.widget "
                              "WHERE excluded.uploaded >= devices.uploaded",
                              params);
    if (!ok(result)) {
        *error = lastError();
        return {m_conn ? UpsertOutcome::refused : UpsertOutcome::unreachable};
    }
    return {UpsertOutcome::stored};
}

std::optional<SharedRegistry::Row> PostgresRegistry::find(const QString &id, QString *error)
{
    if (!m_conn) {
        *error = lastError();
        return std::nullopt;
    }
    Params params;
    params << id;
    const Result result = run(m_conn,
                              "SELECT id, mac, hash, uploaded, station, config, widget FROM devices WHERE id = $1",
                              params);
    if (!ok(result)) {
        *error = lastError();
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
    if (!m_conn) {
        *error = lastError();
        return std::nullopt;
    }
    const QString where = search.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" WHERE id ILIKE $1 ESCAPE '\\' OR mac ~* $2 "
                                                   "OR hash ILIKE $1 ESCAPE '\\'");
    Params params;
    if (!search.isEmpty())
        params << containsPattern(search.toStdString()) << keyTextPattern(search.toStdString());
    Params pageParams = params;
    pageParams << QString::number(limit) << QString::number(offset);
    const int n = params.count();
    const QByteArray statement = QStringLiteral("SELECT %1 FROM devices%2 ORDER BY uploaded DESC, id DESC "
                                                "LIMIT $%3 OFFSET $%4")
                                         .arg(QLatin1String(columnsOfHistory), where)
                                         .arg(n + 1)
                                         .arg(n + 2)
                                         .toUtf8();
    const Result rows = run(m_conn, statement.constData(), pageParams);
    if (!ok(rows)) {
        *error = lastError();
        return std::nullopt;
    }
    Page page;
    const PGresult *r = rows.get();
    for (int i = 0; i < PQntuples(r); ++i)
        page.rows.push_back({text(r, i, 0), text(r, i, 1), text(r, i, 2), text(r, i, 3), text(r, i, 4), {}, {}});
    if (withTotal) {
        const QByteArray count = (QStringLiteral("SELECT count(*) FROM devices") + where).toUtf8();
        const Result total = run(m_conn, count.constData(), params);
        if (!ok(total)) {
            *error = lastError();
            return std::nullopt;
        }
        page.total = QByteArray(PQgetvalue(total.get(), 0, 0)).toLongLong();
    }
    return page;
}

bool PostgresRegistry::forEachRow(const std::function<bool(const Row &row)> &each, QString *error)
{
    if (!m_conn) {
        *error = lastError();
        return false;
    }
    // One row at a time as the server sends it: an export of a million rows never holds them all.
    const QByteArray statement =
            QStringLiteral("SELECT %1 FROM devices ORDER BY uploaded DESC, id DESC").arg(QLatin1String(columnsOfHistory)).toUtf8();
    if (!PQsendQueryParams(m_conn, statement.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)
        || !PQsetSingleRowMode(m_conn)) {
        *error = lastError();
        return false;
    }
    bool stopped = false;
    QString failure;
    while (PGresult *raw = PQgetResult(m_conn)) {
        const Result result(raw);
        const ExecStatusType status = PQresultStatus(raw);
        if (status == PGRES_SINGLE_TUPLE && !stopped) {
            if (!each({text(raw, 0, 0), text(raw, 0, 1), text(raw, 0, 2), text(raw, 0, 3), text(raw, 0, 4), {}, {}})) {
                stopped = true;
                // The rest is not wanted: the server stops sending it.
                if (PGcancel *cancel = PQgetCancel(m_conn)) {
                    char buffer[256];
                    PQcancel(cancel, buffer, sizeof buffer);
                    PQfreeCancel(cancel);
                }
            }
        } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && !stopped && failure.isEmpty()) {
            failure = oneLine(PQresultErrorMessage(raw));
        }
    }
    if (stopped)
        return false;
    if (!failure.isEmpty()) {
        *error = PQstatus(m_conn) != CONNECTION_OK ? lastError() : QStringLiteral("The registry server refused: %1").arg(failure);
        return false;
    }
    return true;
}
