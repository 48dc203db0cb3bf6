/*
 * Drives one libpq connection without blocking in it: waitFor() polls the socket together with an
 * eventfd until libpq can go on, the deadline passes or interrupt() writes to the eventfd.
 * connect() logs in this way; exec(), or sendSingleRows() followed by next(), then sends a
 * statement and lets settle() flush it and wait for a readable result. A wait or connection that
 * fails ends in giveUp(), which closes the connection and keeps the reason in m_lost. After that
 * m_conn is null, so it must not be passed to libpq again. A statement's results must be read up
 * to the null that ends them before another is sent.
 */
#include "pgsession.h"

#include <libpq-fe.h>

#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

QString libpqText(const char *message)
{
    // libpq indents its hints with a tab on a line of their own ("\tIs the server running
    // ...?"): each line is said with its spaces made single, the lines joined by "; ".
    QStringList lines;
    for (const QString &line : QString::fromUtf8(message).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (const QString said = line.simplified(); !said.isEmpty())
            lines << said;
    return lines.join(QStringLiteral("; "));
}

QString secondsText(int milliseconds)
{
    // Three significant digits: 12345 ms reads as "12.3 s".
    return QStringLiteral("%1 s").arg(QString::number(milliseconds / 1000.0, 'g', 3));
}

QString registryUnreachableText(const QString &detail)
{
    return QStringLiteral("The registry server cannot be reached: %1").arg(detail);
}

void PgSession::ResultFree::operator()(pg_result *result) const
{
    PQclear(result);
}

PgSession::Params &PgSession::Params::operator<<(const QString &text)
{
    m_bytes.push_back(text.toUtf8());
    return *this;
}

PgSession::Params &PgSession::Params::operator<<(const std::string &text)
{
    m_bytes.push_back(QByteArray::fromStdString(text));
    return *this;
}

// The pointers reach into m_bytes, so they hold only while this Params lives unchanged. An empty
// text gives a pointer to "", which libpq sends as an empty string; a null pointer would mean SQL
// NULL.
std::vector<const char *> PgSession::Params::values() const
{
    std::vector<const char *> values;
    for (const QByteArray &bytes : m_bytes)
        values.push_back(bytes.constData());
    return values;
}

// The eventfd is a counter: an interrupt() made while nobody waits stays in it and ends the next
// wait.
PgSession::PgSession() : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PgSession::~PgSession()
{
    close();
    if (m_wake >= 0)
        ::close(m_wake);
}

void PgSession::close()
{
    if (m_conn)
        PQfinish(m_conn);
    // isOpen(), exec() and next() go by this pointer, and a second close() finds nothing to free.
    m_conn = nullptr;
}

void PgSession::interrupt()
{
    const quint64 one = 1;
    // Nothing else to do here: the waiting thread wakes, cancels and closes.
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

// PQcancel() blocks until the server has taken the request, so this suits only a server known to
// be answering; giveUp() uses a thread instead.
void PgSession::cancel()
{
    // The backend's process id is 0 until the login has got far enough to have one, and then there
    // is nothing to cancel.
    if (!m_conn || PQbackendPID(m_conn) == 0)
        return;
    if (PGcancel *request = PQgetCancel(m_conn)) {
        char buffer[256];
        PQcancel(request, buffer, sizeof buffer);
        PQfreeCancel(request);
    }
}

bool PgSession::giveUp(const QString &reason)
{
    // The server may still be running the statement, holding its locks: it is told to stop.
    // The request is a connection of its own, which a server that stopped answering may keep
    // waiting, so it goes on a thread of its own that nobody waits for.
    if (m_conn && PQbackendPID(m_conn) != 0)
        if (PGcancel *request = PQgetCancel(m_conn))
            std::thread([request] {
                char buffer[256];
                PQcancel(request, buffer, sizeof buffer);
                PQfreeCancel(request);
            }).detach();
    // A PGcancel carries its own copy of what the request needs, so the connection can be freed
    // while the thread still uses it.
    close();
    m_lost = reason;
    // False in every case, so that a bool caller can give up and return in one statement.
    return false;
}

bool PgSession::waitFor(short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        // Asked anew on each turn and each call, since libpq may change sockets during a login, as
        // when it tries the next address.
        const int socket = PQsocket(m_conn);
        if (socket < 0)
            return giveUp(registryUnreachableText(libpqText(PQerrorMessage(m_conn))));
        pollfd fds[2] = {{socket, events, 0}, {m_wake, POLLIN, 0}};
        // poll() takes a negative timeout as "wait for ever", hence the floor of 0. With 0 left it
        // still reports a socket that is ready already.
        const qint64 left = std::max<qint64>(0, deadline.remainingTime());
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<qint64>(left, INT_MAX)));
        // A signal broke the wait. Going round again does not lengthen it, as the time left is
        // worked out from the same deadline.
        if (ready < 0 && errno == EINTR)
            continue;
        // Looked at before the socket, so an interrupt wins when both are ready. Reading sets the
        // counter back to 0; otherwise the next connection's first wait would end at once.
        if (fds[1].revents & POLLIN) {
            quint64 count = 0;
            [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
            return giveUp(QStringLiteral("Stopped before the registry server answered"));
        }
        // This includes a socket in error or hung up: the libpq call that follows meets the
        // failure and has the words for it.
        if (ready > 0)
            return true;
        if (ready < 0)
            return giveUp(registryUnreachableText(QString::fromLocal8Bit(std::strerror(errno))));
        return giveUp(QStringLiteral("The registry server did not answer within %1").arg(secondsText(m_timeLimitMs)));
    }
}

PgSession::Login PgSession::connect(const char *const *keywords, const char *const *values)
{
    close();
    Login login;
    m_conn = PQconnectStartParams(keywords, values, 1);
    // One deadline for the whole login, however many polls and addresses it goes through.
    const QDeadlineTimer deadline(m_timeLimitMs);
    // Before the first poll the connection waits to write.
    PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
    while (m_conn && PQstatus(m_conn) != CONNECTION_BAD && polled != PGRES_POLLING_OK
           && polled != PGRES_POLLING_FAILED) {
        if (!waitFor(polled == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
            login.late = true;
            login.detail = m_lost;
            return login;
        }
        polled = PQconnectPoll(m_conn);
    }
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        // The message and the password flag belong to the connection, so both are taken before
        // close() frees it. PQconnectStartParams() returns null only when memory runs out.
        login.detail = m_conn ? libpqText(PQerrorMessage(m_conn)) : QStringLiteral("out of memory");
        login.needsPassword = m_conn && PQconnectionNeedsPassword(m_conn);
        close();
        return login;
    }
    // Without this, sending a large statement could block inside libpq, outside the reach of the
    // deadline; now settle() does the flushing.
    PQsetnonblocking(m_conn, 1);
    // libpq's default processor prints the server's notices to stderr.
    PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr);
    login.ok = true;
    return login;
}

bool PgSession::settle(const QDeadlineTimer &deadline)
{
    for (;;) {
        const int flushed = PQflush(m_conn);
        if (flushed < 0)
            return giveUp(registryUnreachableText(libpqText(PQerrorMessage(m_conn))));
        if (flushed == 0)
            break;
        // Waits to read as well as to write: a server busy sending may not take more until its own
        // output is read, and both sides would then wait for each other.
        if (!waitFor(POLLIN | POLLOUT, deadline))
            return false;
        if (!PQconsumeInput(m_conn))
            return giveUp(registryUnreachableText(libpqText(PQerrorMessage(m_conn))));
    }
    // Once PQisBusy() says no, PQgetResult() returns without blocking, which exec() and next()
    // rely on.
    while (PQisBusy(m_conn)) {
        if (!waitFor(POLLIN, deadline))
            return false;
        if (!PQconsumeInput(m_conn))
            return giveUp(registryUnreachableText(libpqText(PQerrorMessage(m_conn))));
    }
    return true;
}

PgSession::Result PgSession::exec(const char *statement, const Params &params, int limitMs)
{
    if (!m_conn)
        return {};
    // Shared by the sending and every result of the statement, unlike next(), which starts a new
    // deadline on each call.
    const QDeadlineTimer deadline(limitMs > 0 ? limitMs : m_timeLimitMs);
    const auto values = params.values();
    if (!PQsendQueryParams(m_conn, statement, params.count(), nullptr, values.empty() ? nullptr : values.data(),
                           nullptr, nullptr, 0)) {
        giveUp(registryUnreachableText(libpqText(PQerrorMessage(m_conn))));
        return {};
    }
    Result result;
    // Reads on to the null result, without which libpq refuses the next statement. A later result
    // replaces an earlier one unless that was an error: success then error keeps the error, error
    // then anything keeps the first.
    for (;;) {
        if (!settle(deadline))
            return {};
        Result next(PQgetResult(m_conn));
        if (!next)
            break;
        // The first error is the one that says why.
        if (!result || PQresultStatus(result.get()) != PGRES_FATAL_ERROR)
            result = std::move(next);
    }
    // libpq reports a broken connection as an error result too. Turning it into none lets callers
    // tell a lost server from a refused statement.
    if (PQstatus(m_conn) != CONNECTION_OK) {
        giveUp(registryUnreachableText(result ? libpqText(PQresultErrorMessage(result.get()))
                                              : libpqText(PQerrorMessage(m_conn))));
        return {};
    }
    return result;
}

bool PgSession::sendSingleRows(const char *statement, const Params &params)
{
    if (!m_conn)
        return false;
    const auto values = params.values();
    // Single-row mode can be chosen only right after sending, before any result is fetched.
    if (!PQsendQueryParams(m_conn, statement, params.count(), nullptr, values.empty() ? nullptr : values.data(), nullptr,
                           nullptr, 0)
        || !PQsetSingleRowMode(m_conn))
        return giveUp(registryUnreachableText(libpqText(PQerrorMessage(m_conn))));
    return true;
}

PgSession::Result PgSession::next()
{
    if (!m_conn || !settle(QDeadlineTimer(m_timeLimitMs)))
        return {};
    // Each row comes as PGRES_SINGLE_TUPLE, then an empty PGRES_TUPLES_OK marks the end of the
    // rows, and then null. The caller must read on to that null even when it wants no more rows.
    Result result(PQgetResult(m_conn));
    if (PQstatus(m_conn) != CONNECTION_OK) {
        giveUp(registryUnreachableText(result ? libpqText(PQresultErrorMessage(result.get()))
                                              : libpqText(PQerrorMessage(m_conn))));
        return {};
    }
    return result;
}
