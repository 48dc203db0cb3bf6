/*
 * Carries a signal into the event loop over a socket pair: the handler writes one byte, the
 * notifier at the other end wakes and runs the callback as ordinary code. The sockets and earlier
 * actions are file-level because a plain signal handler gets no object. Off Unix nothing is
 * installed and watching() stays false.
 */
#include "stopsignals.h"

#include <QSocketNotifier>

#include <array>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
namespace {

constexpr std::array stopSignals{SIGINT, SIGTERM, SIGHUP};

// The handler may only write: the byte wakes the event loop, which does the rest.
int wakeSockets[2] = {-1, -1};
std::array<struct sigaction, stopSignals.size()> earlier{};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(wakeSockets[1], &byte, 1);
}

} // namespace
#endif

StopSignals::StopSignals(std::function<void()> onStop) : m_onStop(std::move(onStop))
{
#ifdef Q_OS_UNIX
    // An open first socket means another object has the signals; this one then has no notifier, by
    // which its destructor knows to leave the shared state alone.
    if (wakeSockets[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeSockets) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(wakeSockets[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        char bytes[16];
        // One read takes up to 16 bytes, so three signals waiting together give one call.
        [[maybe_unused]] const auto read = ::read(wakeSockets[0], bytes, sizeof bytes);
        if (m_onStop)
            m_onStop();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_watching = true;
    for (std::size_t i = 0; i < stopSignals.size(); ++i) {
        // A signal the program was started to ignore (nohup, a background job) stays ignored.
        if (::sigaction(stopSignals[i], nullptr, &earlier[i]) != 0) {
            m_watching = false;
            continue;
        }
        if (earlier[i].sa_handler != SIG_IGN && ::sigaction(stopSignals[i], &action, nullptr) != 0)
            m_watching = false;
    }
#endif
}

StopSignals::~StopSignals()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    // The earlier actions return before the sockets close, so the handler is not left writing to a
    // closed descriptor.
    for (std::size_t i = 0; i < stopSignals.size(); ++i)
        ::sigaction(stopSignals[i], &earlier[i], nullptr);
    m_notifier.reset();
    ::close(wakeSockets[0]);
    ::close(wakeSockets[1]);
    wakeSockets[0] = wakeSockets[1] = -1;
#endif
}
