// The running program as the user has it: the real main window (offscreen) over a simulated
// device on a pseudo-terminal. Measures the CPU the idle window takes with the port open
// (also while new devices are connected automatically, which watches the ports all the time),
// the time from the last byte of a key reply to the identity drawn on screen, and from a
// click on Upload to the last byte of the "debug" message on the wire, with 32 items.
// Each idle span lasts 10 s and 30 uploads are timed when scripts/bench.sh takes the figures,
// 1 s and 3 in the short ctest run. Prints figures; never fails on time.
#include "benchframes.h"
#include "benchitems.h"
#include "benchruns.h"
#include "configstate.h"
#include "devicesimulator.h"
#include "mainscene.h"
#include "qtserialport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Spread {
    double median = 0, p95 = 0, max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[values.size() * 95 / 100], values.back()};
}

// CPU used over the span with the event loop running and nobody doing anything.
double idleCpuSeconds(int seconds)
{
    Wait idle;
    const double before = cpuSeconds();
    idle.run(seconds * 1000);
    return cpuSeconds() - before;
}

// Key reply → identity on screen, for replies that each carry a new device id.
Spread keyReplyToScreen(MainScene &scene, DeviceSimulator &device, int rounds)
{
    QElapsedTimer clock;
    clock.start();
    Wait drawn;
    FrameStamp frame(scene.window(), clock, drawn);
    QObject context;
    QObject::connect(&scene.state(), &ConfigState::keyReplyTaken, &context, [&frame] { frame.arm(); });
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        SimulatedDevice next = device.device();
        next.id = QString::number(5000 + i);
        const QByteArray reply = DeviceSimulator::keyReply(next);
        frame.reset();
        const qint64 sent = clock.nsecsElapsed();
        device.sendRaw(reply);
        if (!drawn.run(10000))
            break;
        QObject *shown = scene.object("deviceIdRowValue");
        if (!shown || shown->property("text").toString() != next.id) {
            std::fprintf(stderr, "the drawer does not show device id %s\n", qPrintable(next.id));
            break;
        }
        micros.push_back(double(frame.ns() - sent) / 1000);
    }
    return spreadOf(micros);
}

// Upload clicked → the last byte (the terminating zero) of the "debug" message read on the
// device's side of the line.
Spread uploadToWire(MainScene &scene, DeviceSimulator &device, int rounds)
{
    QElapsedTimer clock;
    clock.start();
    qint64 arrived = -1;
    Wait onWire;
    QObject context;
    QObject::connect(&device, &DeviceSimulator::messageReceived, &context, [&](const QByteArray &message) {
        if (!message.startsWith(R"({"type":"debug")"))
            return;
        arrived = clock.nsecsElapsed();
        onWire.quit();
    });
    int completions = 0;
    QObject::connect(&scene.state(), &ConfigState::completionDialog, &context, [&] { ++completions; });
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        QQuickItem *button = scene.item("uploadButton");
        if (!button)
            break;
        arrived = -1;
        const int before = completions;
        const qint64 pressed = clock.nsecsElapsed();
        scene.click(button);
        if (arrived < 0 && !onWire.run(10000))
            break;
        micros.push_back(double(arrived - pressed) / 1000);
        // Not timed: the device confirms, and its completion dialog goes before the next click.
        if (!QTest::qWaitFor([&] { return completions > before; }, 10000))
            break;
        QPointer<QObject> dialog = scene.object("completionDialog");
        emit scene.state().closeTopmostDialog();
        if (!QTest::qWaitFor([&] { return !dialog || !dialog->property("visible").toBool(); }, 10000))
            break;
    }
    return spreadOf(micros);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is taken
    QLoggingCategory::setFilterRules(QStringLiteral("daz.*=false")); // a line per message would blur the figures
    const int idleSeconds = benchRuns(10);
    const int uploadRounds = benchRuns(30);
    constexpr int keyRounds = 50;

    DeviceSimulator device;
    if (!device.start()) {
        std::puts("bench_qt_mainwindow: no pseudo-terminal available");
        return 0;
    }
    QtSerialPortProvider ports;
    MainScene scene({.serial = &ports});
    // The drawer is made on its first use: opened once and closed again, as the user would.
    QObject *drawer = nullptr;
    if (scene.ready()) {
        scene.click(scene.item("serialComAction"));
        drawer = scene.object("deviceDrawer");
    }
    if (!drawer || !MainScene::waitOpened(drawer)) {
        std::puts("bench_qt_mainwindow: the main window did not load");
        return 1;
    }
    QMetaObject::invokeMethod(drawer, "close");
    MainScene::waitClosed(drawer);
    ConfigState &state = scene.state();
    state.choosePort(device.portPath());
    state.connectPort();
    if (!QTest::qWaitFor([&] { return state.deviceConnected(); }, 10000)) {
        std::puts("bench_qt_mainwindow: the device did not answer");
        return 1;
    }
    Wait().run(2500); // the second and third key requests are out

    // As the user works (drawer closed), and with the drawer open, whose port watch looks
    // at the port list every 2 s.
    const double closedCpu = idleCpuSeconds(idleSeconds);
    QMetaObject::invokeMethod(drawer, "open");
    MainScene::waitOpened(drawer);
    const double openCpu = idleCpuSeconds(idleSeconds);
    std::printf("idle main window with the port open, over %d s: %.2f %% of a core with the drawer closed, "
                "%.2f %% with it open\n",
                idleSeconds, closedCpu * 100 / idleSeconds, openCpu * 100 / idleSeconds);

    // With the drawer closed again and new devices connected automatically: the same watch
    // runs all the time.
    QMetaObject::invokeMethod(drawer, "close");
    MainScene::waitClosed(drawer);
    state.setAutoConnectNewDevices(true);
    const double watchingCpu = idleCpuSeconds(idleSeconds);
    state.setAutoConnectNewDevices(false);
    std::printf("idle main window with the port open, over %d s, drawer closed, new devices connected "
                "automatically: %.2f %% of a core\n",
                idleSeconds, watchingCpu * 100 / idleSeconds);
    QMetaObject::invokeMethod(drawer, "open");
    MainScene::waitOpened(drawer);

    const Spread key = keyReplyToScreen(scene, device, keyRounds);
    std::printf("key reply last byte to identity on screen: median %.0f us, p95 %.0f us, max %.0f us over %d replies\n",
                key.median, key.p95, key.max, keyRounds);

    QMetaObject::invokeMethod(drawer, "close");
    MainScene::waitClosed(drawer);
    state.replaceItems(benchItems32());
    state.setOnlinemode(false);
    const Spread upload = uploadToWire(scene, device, uploadRounds);
    std::printf("Upload clicked to last byte of the \"debug\" message on the wire, 32 items: median %.0f us, "
                "p95 %.0f us, max %.0f us over %d uploads\n",
                upload.median, upload.p95, upload.max, uploadRounds);
    state.closePort();
    return 0;
}
