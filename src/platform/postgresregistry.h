#pragma once
#include "sharedregistry.h"

struct pg_conn;

// The shared registry on a PostgreSQL server, through libpq. Every value from outside (ids,
// MACs, searches, texts) travels as a statement parameter, never inside the statement.
class PostgresRegistry : public SharedRegistry
{
public:
    PostgresRegistry() = default;
    ~PostgresRegistry() override;
    PostgresRegistry(const PostgresRegistry &) = delete;
    PostgresRegistry &operator=(const PostgresRegistry &) = delete;

    bool open(const QString &uri, const QString &password, QString *error) override;
    bool isOpen() const override { return m_conn != nullptr; }
    void close() override;
    UpsertResult upsert(const Row &row, QString *error) override;
    std::optional<Row> find(const QString &id, QString *error) override;
    std::optional<Page> page(const QString &search, qint64 offset, int limit, bool withTotal, QString *error) override;
    bool forEachRow(const std::function<bool(const Row &row)> &each, QString *error) override;
    void setTimeLimit(int milliseconds) override { m_timeLimitMs = milliseconds; }
    void interrupt() override {}

    // Why `uri` cannot be used, without connecting: not a connection URI, or one that holds a
    // password; "" when it can.
    static QString addressProblem(const QString &uri);

    // The version of the tables this program writes and reads.
    static constexpr int schemaVersion = 1;

private:
    bool ensureSchema(QString *error);
    // The server's words for the last failure, and the connection closed when it is gone.
    QString lastError();

    pg_conn *m_conn = nullptr;
    int m_timeLimitMs = 30000;
};
