/*
 * Plays the server side of a single loopback connection on a thread that the constructor starts.
 * The thread ends when the client leaves, when more than the TLS request has arrived, or when the
 * destructor raises the stop flag. What it reads is shared with the test's thread under a mutex,
 * and the done flag tells received() to stop waiting.
 */
#include "fakepgserver.h"

#include <QDeadlineTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Waits up to a tenth of a second for `fd` to be readable; the caller looks at its stop flag
// in between.
bool readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 100) > 0;
}

} // namespace

QByteArray FakePgServer::tlsRequest()
{
    return QByteArray::fromHex("0000000804d2162f");
}

FakePgServer::FakePgServer(Answer answer) : m_answer(answer)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname() then reads it back.
    // If a step fails, m_port stays 0.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_listener, 4) == 0
        && ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FakePgServer::~FakePgServer()
{
    m_stop = true;
    // Joined before the listener closes, because serve() still polls that descriptor; each poll
    // ends within 100 ms, so the stop flag is soon seen.
    m_thread.join();
    ::close(m_listener);
}

void FakePgServer::serve()
{
    int client = -1;
    while (!m_stop && client < 0)
        if (readable(m_listener))
            client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    bool answered = false;
    while (!m_stop && client >= 0) {
        if (!readable(client))
            continue;
        char buffer[4096];
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0)
            break;
        std::lock_guard guard(m_mutex);
        m_received.append(buffer, n);
        // Tested on all bytes so far, so a request arriving as 3 and then 5 bytes is still
        // answered, and just once.
        if (m_answer == Answer::declineTls && !answered && m_received.startsWith(tlsRequest())) {
            answered = true;
            [[maybe_unused]] const ssize_t written = ::write(client, "N", 1);
        }
        // Anything after the request for TLS is what the client sends in the clear: seen,
        // and the connection ends.
        if (m_received.size() > tlsRequest().size())
            break;
    }
    if (client >= 0)
        ::close(client);
    m_done = true;
}

QByteArray FakePgServer::received(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!m_done && !deadline.hasExpired())
        QThread::msleep(10);
    std::lock_guard guard(m_mutex);
    return m_received;
}
