// Serial link figures: the CPU an idle open port costs, and how fast a key reply becomes
// the shown identity. Prints figures only; never fails on time.
#include "configstate.h"
#include "devicesimulator.h"
#include "qtserialport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Adds user and system time of the whole process, all threads together, so work the simulator does
// in this process counts too. Only the difference of two calls is a useful figure.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Events are handled throughout, so the port and its timers go on working; a plain sleep would
// stall them.
void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("daz.*=false"));  // one line per reply would blur the figures
    SimulatedDevice silent;
    silent.silent = true;
    DeviceSimulator device(silent);
    if (!device.start()) {
        std::puts("bench_qt_seriallink: no pseudo-terminal available");
        return 0;
    }
    // Handed over below as a plain pointer, so it is declared before the state and outlives it.
    QtSerialPortProvider ports;
    PlatformServices services;
    services.serial = &ports;
    ConfigState state(services);
    state.choosePort(device.portPath());
    state.connectPort();
    runEventLoopFor(2500);  // the three key requests are out

    constexpr int idleMs = 3000;
    const double before = cpuSeconds();
    runEventLoopFor(idleMs);
    const double used = cpuSeconds() - before;
    // 0.03 s used in 3000 ms prints as 30.0 ms and 0.03 * 100000 / 3000 = 1 %.
    std::printf("idle open port: %.1f ms CPU in %d ms (%.2f %%)\n", used * 1000, idleMs, used * 100000 / idleMs);

    const QByteArray reply = DeviceSimulator::keyReply(device.device());
    std::vector<double> micros;
    QEventLoop loop;
    QElapsedTimer clock;
    // Serves both measurements below: whoever sends must restart the clock first, and the signal
    // ends that round's loop.
    QObject::connect(&state, &ConfigState::keyReplyTaken, &loop, [&] {
        micros.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000);
        loop.quit();
    });
    constexpr int rounds = 200;
    for (int i = 0; i < rounds; ++i) {
        // Started before the write, so the figure includes sending the reply.
        clock.start();
        device.sendRaw(reply);
        loop.exec();
    }
    // The percentiles are read by position: of 200 sorted times, index 100 is the median, index
    // 190 the p95 and the last one the maximum.
    std::sort(micros.begin(), micros.end());
    std::printf("key reply (%lld bytes) to identity set: median %.0f us, p95 %.0f us, max %.0f us over %d replies\n",
                static_cast<long long>(reply.size()), micros[rounds / 2], micros[rounds * 95 / 100], micros.back(),
                rounds);

    // A slow adapter: the reply arrives in pieces; the clock runs from its last 7 bytes.
    const QByteArray head = reply.left(reply.size() - 7);
    // The handler appends to this same vector, and the indexes below count on it holding only this
    // measurement's times.
    micros.clear();
    for (int i = 0; i < rounds; ++i) {
        device.sendRaw(head);
        // The clock must not start until the whole head is buffered, or the head's travel time
        // would be counted. Waiting for events blocks between pieces instead of spinning.
        while (state.rxState().rxBuffer.size() < static_cast<std::size_t>(head.size()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        clock.start();
        device.sendRaw(reply.right(7));
        loop.exec();
    }
    std::sort(micros.begin(), micros.end());
    std::printf("key reply's last 7 bytes to identity set: median %.0f us, p95 %.0f us, max %.0f us over %d replies\n",
                micros[rounds / 2], micros[rounds * 95 / 100], micros.back(), rounds);
    state.closePort();
    return 0;
}
