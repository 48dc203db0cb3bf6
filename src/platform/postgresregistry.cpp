#include "postgresregistry.h"

#include "pgresults.h"
#include "registryaddress.h"
#include "sharedrows.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <vector>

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

// The history's search over a million rows, made beside the tables by their owner. The stored
// "mac" is the device key as hex of "ID-MAC-…"; registry_mac gives the MAC text it carries,
// its ASCII letters in lower case, for a trigram index. The key is read as pairs of
// characters, as stations wrote it: a pair that is no hex byte, a NUL byte and bytes that are no
// UTF-8 read as "-", which no MAC text holds, so that a search without "-" finds in it exactly
// the bytes it found in the key's hex. registry_grams gives the distinct one- and two-character
// pieces, holding a character that is no hex digit, of the id, of the MAC text (with the "-"
// that ends it and the character after it, when the key goes on) and of a hash that is not plain
// hex: the trigram index has nothing to look up for a search of one or two characters, this
// one answers those that are not hex (an all-hex one is held by most hashes, and the newest
// rows answer it at once). Index expressions must never fail a station's record: any error
// gives "" or no pieces (a block that catches errors may not run in a parallel worker).
// The MAC's trigram index leaves out its ":": pg_trgm reads "24:0a:c4:…" as words of two
// characters, whose trigrams nearly every row holds, and "240ac4…" as one word.
const char *const makeSearch[] = {
        "SET LOCAL statement_timeout = 0",
        R"SQL(CREATE OR REPLACE FUNCTION registry_key_units(key text) RETURNS text LANGUAGE plpgsql IMMUTABLE
STRICT PARALLEL SAFE AS $f$
DECLARE k text := translate(key, 'ABCDEF', 'abcdef');
BEGIN
  IF k ~ '^(?:[0-9a-f]{2})*$' THEN RETURN k; END IF;
  IF length(k) % 2 = 1 THEN k := left(k, -1); END IF;
  k := regexp_replace(k, '[^0-9a-f]', 'z', 'g');
  RETURN replace(regexp_replace(regexp_replace(k, '(..)', '\1 ', 'g'), '(?:z.|.z) ', 'zz ', 'g'), ' ', '');
END $f$)SQL",
        R"SQL(CREATE OR REPLACE FUNCTION registry_units_text(units text) RETURNS text LANGUAGE plpgsql IMMUTABLE
STRICT PARALLEL SAFE AS $f$
DECLARE
  utf8 constant text := '(?:0[1-9a-f]|[1-7][0-9a-f]|(?:c[2-9a-f]|d[0-9a-f])[89ab][0-9a-f]|e0[ab][0-9a-f][89ab][0-9a-f]'
                        '|e[1-9a-cef](?:[89ab][0-9a-f]){2}|ed[89][0-9a-f][89ab][0-9a-f]|f0[9ab][0-9a-f](?:[89ab][0-9a-f]){2}'
                        '|f[1-3](?:[89ab][0-9a-f]){3}|f48[0-9a-f](?:[89ab][0-9a-f]){2})';
  clean text := units;
BEGIN
  IF units !~ '^(?:0[1-9a-f]|[1-7][0-9a-f])*$' THEN
    SELECT string_agg(coalesce(m[1], '2d'), '' ORDER BY n) INTO clean
      FROM regexp_matches(units, '(' || utf8 || ')|(?!' || utf8 || ')..', 'g') WITH ORDINALITY AS x (m, n);
  END IF;
  RETURN translate(convert_from(decode(coalesce(clean, ''), 'hex'), 'UTF8'), 'ABCDEFGHIJKLMNOPQRSTUVWXYZ',
                   'abcdefghijklmnopqrstuvwxyz');
END $f$)SQL",
        R"SQL(CREATE OR REPLACE FUNCTION registry_key_mac(key text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT
PARALLEL UNSAFE COST 500 AS $f$
BEGIN
  RETURN coalesce(registry_units_text(substring(registry_key_units(key) from '^(?:(?!2d)..)*2d((?:(?!2d)..)*)')), '');
EXCEPTION WHEN others THEN RETURN '';
END $f$)SQL",
        // Most keys are printable ASCII but "\": read in line, in a fourteenth of the time of the
        // call above, which a count over every row pays on each.
        R"SQL(CREATE OR REPLACE FUNCTION registry_mac(key text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL UNSAFE AS $f$
SELECT CASE WHEN key ~ '^(?:[2346][0-9a-fA-F]|5[0-9abd-fABD-F]|7[0-9a-eA-E])*$'
            THEN translate(split_part(encode(decode(key, 'hex'), 'escape'), '-', 2), 'ABCDEFGHIJKLMNOPQRSTUVWXYZ',
                           'abcdefghijklmnopqrstuvwxyz')
            ELSE registry_key_mac(key) END
$f$)SQL",
        R"SQL(CREATE OR REPLACE FUNCTION registry_text_grams(parts text[]) RETURNS text[] LANGUAGE sql IMMUTABLE
STRICT PARALLEL SAFE AS $f$
SELECT coalesce(array_agg(DISTINCT g), '{}') FROM unnest(parts) p, generate_series(1, length(p)) i,
       LATERAL (VALUES (substr(p, i, 1)), (substr(p, i, 2))) s (g)
 WHERE g ~ '[^0-9a-f]'
$f$)SQL",
        R"SQL(CREATE OR REPLACE FUNCTION registry_grams(id text, key text, hash text) RETURNS text[] LANGUAGE plpgsql
IMMUTABLE PARALLEL UNSAFE COST 1000 AS $f$
DECLARE
  units text := registry_key_units(key);
  mac text := registry_mac(key);
BEGIN
  IF units ~ '^(?:(?!2d)..)*2d(?:(?!2d)..)*2d' THEN
    mac := mac || '-' || left(registry_units_text(substring(units from '^(?:(?!2d)..)*2d(?:(?!2d)..)*2d((?:..){0,4})')), 1);
  END IF;
  RETURN registry_text_grams(ARRAY[lower(id COLLATE "default"), lower(mac COLLATE "default"),
                                   CASE WHEN hash ~ '^[0-9A-Fa-f]*$' THEN '' ELSE lower(hash COLLATE "default") END]);
EXCEPTION WHEN others THEN RETURN '{}';
END $f$)SQL",
        "CREATE INDEX IF NOT EXISTS devices_grams ON devices USING gin (registry_grams(id, mac, hash))",
        nullptr,
};
// Needs pg_trgm, which a server may lack.
const char *const makeMacSearch[] = {
        "CREATE EXTENSION IF NOT EXISTS pg_trgm",
        "CREATE INDEX IF NOT EXISTS devices_mac ON devices USING gin (translate(registry_mac(mac), ':', '') gin_trgm_ops)",
        nullptr,
};

// The key's hex holds the search's bytes as hex wherever the MAC part holds the search: a
// few plain patterns (ILIKE ANY) that every key the MAC regular expression finds matches, and
// that cost a fraction of it, which a search over a million rows would otherwise pay on each.
// Made from the search's start, up to its fourth letter: each letter is one of two bytes.
std::string keyHexPrefilter(const std::string &search)
{
    static const char digits[] = "0123456789abcdef";
    std::vector<std::string> patterns{""};
    int letters = 0;
    for (const char c : search) {
        const auto byte = static_cast<unsigned char>(c);
        const auto lower = static_cast<unsigned char>(std::tolower(byte));
        const auto upper = static_cast<unsigned char>(std::toupper(byte));
        if (lower != upper && ++letters > 3)
            break;
        std::vector<std::string> next;
        for (const std::string &pattern : patterns)
            for (const unsigned char b : lower == upper ? std::vector<unsigned char>{byte} : std::vector<unsigned char>{lower, upper})
                next.push_back(pattern + digits[b >> 4] + digits[b & 15]);
        patterns = std::move(next);
    }
    // An array of texts of hex digits and % only, which need no quoting.
    std::string array = "{";
    for (const std::string &pattern : patterns)
        array += (array.size() > 1 ? ",%" : "%") + pattern + "%";
    return array + "}";
}

// The search with its ASCII letters in lower case, as registry_mac gives the MAC text.
std::string asciiLower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The condition of the rows whose id, MAC or hash holds `search` ("" for all) and its
// parameters. The id and hash hold it as ILIKE finds it; the MAC as its text in the key,
// ASCII letters in either case: with the server's functions (`keyText`) by registry_mac,
// otherwise, and for a search holding "-" (which may run on past the MAC's end into the key's
// next field), by a regular expression over the key's hex.
// `narrowed` adds the test of the pieces for a short search that is not hex: it finds the
// first page of the few rows that hold it at once, but a count reads every row that holds the
// search anyway, and the pieces only cost it more on each.
std::pair<QString, Params> searchFilter(const QString &search, bool keyText, bool narrowed = true)
{
    if (search.isEmpty())
        return {};
    Params params;
    const std::string text = search.toStdString();
    params << containsPattern(text);
    QString mac;
    if (keyText && !search.contains(QLatin1Char('-'))) {
        std::string compact = text;
        compact.erase(std::remove(compact.begin(), compact.end(), ':'), compact.end());
        params << asciiLower(containsPattern(text)) << asciiLower(containsPattern(compact));
        mac = QStringLiteral("(registry_mac(mac) LIKE $2 ESCAPE '\\' AND translate(registry_mac(mac), ':', '') LIKE $3 "
                             "ESCAPE '\\')");
    } else {
        params << keyTextPattern(text) << keyHexPrefilter(text);
        mac = QStringLiteral("(mac ILIKE ANY ($3::text[]) AND mac ~* $2)");
    }
    // Cheap tests first: the MAC's is asked only of rows whose id and hash do not hold the search.
    QString where = QStringLiteral("id ILIKE $1 ESCAPE '\\' OR hash ILIKE $1 ESCAPE '\\' OR ") + mac;
    const bool allHex = std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (narrowed && keyText && search.toUcs4().size() <= 2 && !allHex) {
        params << search;
        where = QStringLiteral("registry_grams(id, mac, hash) @> registry_text_grams(ARRAY[lower($%1::text)]) AND (%2)")
                        .arg(params.count())
                        .arg(where);
    }
    return {QStringLiteral(" WHERE ") + where, params};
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
    prepareSearch();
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

void PostgresRegistry::prepareSearch()
{
    const char *const look = "SELECT to_regclass('devices_grams') IS NOT NULL, "
                             "to_regprocedure('registry_grams(text,text,text)') IS NOT NULL";
    Result found = m_session.exec(look);
    if (ok(found) && *PQgetvalue(found.get(), 0, 0) != 't') {
        // Building the indexes over a large table takes a while, once; a role that may not
        // (a station's) searches as before.
        Result done;
        if (ok(m_session.exec("BEGIN")) && ok(m_session.exec(schemaLock)) && runSteps(makeSearch, &done)) {
            m_session.exec("SAVEPOINT trigrams");
            if (runSteps(makeMacSearch, &done))
                m_session.exec("RELEASE SAVEPOINT trigrams");
            else
                m_session.exec("ROLLBACK TO SAVEPOINT trigrams");
            m_session.exec("COMMIT");
        }
        if (PQtransactionStatus(m_session.connection()) != PQTRANS_IDLE)
            m_session.exec("ROLLBACK");
        found = m_session.exec(look);
    }
    m_keyTextSearch = ok(found) && *PQgetvalue(found.get(), 0, 1) == 't';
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

bool PostgresRegistry::canAsk(const QString &text, const QString &what, QString *error)
{
    if (text.contains(QChar(0))) {
        *error = nulRefusal(what);
        return false;
    }
    if (!isOpen()) {
        *error = failure({});
        return false;
    }
    return true;
}

std::optional<SharedRegistry::Row> PostgresRegistry::find(const QString &id, QString *error)
{
    if (!canAsk(id, QStringLiteral("The device id"), error))
        return std::nullopt;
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
    if (!canAsk(search, QStringLiteral("The search"), error))
        return std::nullopt;
    const auto [where, params] = searchFilter(search, m_keyTextSearch);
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
        const auto [whole, wholeParams] = searchFilter(search, m_keyTextSearch, false);
        const QByteArray count = (QStringLiteral("SELECT count(*) FROM devices") + whole).toUtf8();
        const Result total = m_session.exec(count.constData(), wholeParams);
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
    if (!canAsk(search, QStringLiteral("The search"), error))
        return false;
    // A million rows take longer than one statement may: the bound is on each wait for the
    // next row instead, in a transaction of the export's own.
    if (!runBoth("BEGIN", "SET LOCAL statement_timeout = 0", error))
        return false;
    // One row at a time as the server sends it: an export of a million rows never holds them all.
    const auto [where, params] = searchFilter(search, m_keyTextSearch);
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
