#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

// One libpq connection whose every wait has a bound: the login and each statement end when
// the server has not answered within the time limit, or as soon as interrupt() is called
// from any thread. The waits are libpq's non-blocking calls and poll() on the socket, so the
// bound holds on a Unix socket as on TCP, whatever the server does.
class PgSession
{
public:
    struct ResultFree {
        void operator()(pg_result *result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultFree>;

    // Parameters of one statement, kept alive as UTF-8 while it runs.
    class Params
    {
    public:
        Params &operator<<(const QString &text);
        Params &operator<<(const std::string &text);
        int count() const { return static_cast<int>(m_bytes.size()); }
        std::vector<const char *> values() const;

    private:
        std::vector<QByteArray> m_bytes;
    };

    PgSession();
    ~PgSession();
    PgSession(const PgSession &) = delete;
    PgSession &operator=(const PgSession &) = delete;

    // How a login ended.
    struct Login {
        bool ok = false;
        // The time ran out or the login was interrupted: `detail` is the program's own sentence.
        bool late = false;
        // The server asked for a password none was given for.
        bool needsPassword = false;
        QString detail; // libpq's words, unless late
    };
    // Logs in with libpq's keywords and values (null-terminated lists, the address expanded
    // from "dbname").
    Login connect(const char *const *keywords, const char *const *values);
    bool isOpen() const { return m_conn != nullptr; }
    pg_conn *connection() const { return m_conn; }
    void close();

    void setTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }
    int timeLimit() const { return m_timeLimitMs; }
    void interrupt();

    // Runs one statement and returns its result (an error result when the server refused it);
    // none when the connection was given up: lost, late or interrupted (lostReason() says
    // which), and then it is closed. `limitMs` 0: the session's time limit.
    Result exec(const char *statement, const Params &params = Params(), int limitMs = 0);
    // Sends a statement whose rows come one at a time through next().
    bool sendSingleRows(const char *statement, const Params &params = Params());
    // The next result of the statement sent, waiting at most the time limit for it; none at
    // its end or when the connection was given up (then lostReason() is set).
    Result next();
    // Asks the server to stop the statement under way (from a statement that is answering);
    // its remaining results still come.
    void cancel();

    // Why the connection was closed by the last call that gave it up.
    QString lostReason() const { return m_lost; }

private:
    // Waits until the socket is ready for `events`; false when the connection was given up.
    bool waitFor(short events, const QDeadlineTimer &deadline);
    // Waits until a result can be read without blocking.
    bool settle(const QDeadlineTimer &deadline);
    bool giveUp(const QString &reason);

    pg_conn *m_conn = nullptr;
    int m_timeLimitMs = 30000;
    int m_wake = -1; // an eventfd interrupt() writes to
    QString m_lost;
};

// libpq's message on one line, without its tabs: it ends with a line break and may run over
// several, its hints indented.
QString libpqText(const char *message);
// A time limit in words: "30 s", "1.5 s".
QString secondsText(int milliseconds);
// The words of a registry server that is not there, or whose connection broke.
QString registryUnreachableText(const QString &detail);
