#pragma once
#include "pgsession.h"
#include "sharedregistry.h"

// The shared registry on a PostgreSQL server, through libpq. Every value from outside (ids,
// MACs, searches, texts) travels as a statement parameter, never inside the statement; every
// wait on the server has a bound (setTimeLimit), on the server's side too.
class PostgresRegistry : public SharedRegistry
{
public:
    PostgresRegistry() = default;
    PostgresRegistry(const PostgresRegistry &) = delete;
    PostgresRegistry &operator=(const PostgresRegistry &) = delete;

    bool open(const QString &uri, const QString &password, QString *error) override;
    bool isOpen() const override { return m_session.isOpen(); }
    void close() override { m_session.close(); }
    UpsertResult upsert(const Row &row, QString *error) override;
    std::optional<Row> find(const QString &id, QString *error) override;
    std::optional<Page> page(const QString &search, qint64 offset, int limit, bool withTotal, QString *error) override;
    bool forEachRow(const QString &search, const std::function<bool(const Row &row)> &each, QString *error) override;
    UpsertResult recordPass(const PassRecord &pass, QString *error) override;
    std::optional<std::vector<PassRecord>> passesOf(const QString &id, QString *error) override;
    std::optional<EarlierPasses> earlierPasses(const QString &id, QString *error) override;
    std::optional<PassReport> report(const QString &since, const QString &station, QString *error) override;
    void setTimeLimit(int milliseconds) override { m_session.setTimeLimit(std::max(1, milliseconds)); }
    // An interrupt while no call is under way ends the next one.
    void interrupt() override { m_session.interrupt(); }

    // The certificate authorities a TLS server's certificate is checked against, instead of
    // the system's (or ~/.postgresql/root.crt); the address's own "sslrootcert" goes first.
    void setCaFile(const QString &path) { m_caFile = path; }

    // Why `uri` cannot be used, without connecting: not a connection URI, or one that holds a
    // password; "" when it can.
    static QString addressProblem(const QString &uri);

    // The version of the tables this program writes and reads.
    static constexpr int schemaVersion = 2;

private:
    using Result = PgSession::Result;
    bool limitStatements(QString *error);
    // Runs two statements, the second only after the first went well.
    bool runBoth(const char *first, const char *second, QString *error);
    bool ensureSchema(QString *error);
    bool makeOrChangeTables(QString *error);
    // Makes the passes' tables beside the devices when they are missing and this role may;
    // a role that may not still records devices (its passes wait for the owner). False only
    // when the connection was lost meanwhile.
    bool makePassTables(QString *error);
    // Makes the functions and indexes of the history's search when they are missing and this
    // role may, and notes whether the search may use them; never fails the open.
    void prepareSearch();
    // Runs `steps` (null-terminated) inside the transaction under way, each with the longer
    // bound of a statement that may take a while; false with `*failed` the first that failed.
    bool runSteps(const char *const *steps, Result *failed);
    // A question can go to the server: `text` holds no NUL (which libpq would cut it at; `what`
    // names it in the refusal) and the connection is open. Otherwise false with `error`.
    bool canAsk(const QString &text, const QString &what, QString *error);
    // Who holds the newer record of `id`, in words.
    QString newerRecordHeld(const QString &id);
    // The words for a statement that failed (`result` none when the connection was given
    // up); an aborted transaction is rolled back.
    QString failure(const Result &result);

    // Every station may open a registry whose tables are missing or of an older version at
    // the same moment: the first makes or changes them, the others wait for it under this lock.
    static constexpr const char *schemaLock = "SELECT pg_advisory_xact_lock(7020231001)";

    PgSession m_session;
    QString m_caFile;
    // The server holds the functions that read the MAC text out of the key (registry_mac).
    bool m_keyTextSearch = false;
};
