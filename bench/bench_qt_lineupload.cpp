// A production line: the command-line upload to 1, 4 and 8 simulated devices on
// pseudo-terminals at once, offline, and how its time compares with one device. The devices
// answer as fast as the link lets them, so the figures are the program's own share. Prints
// figures; never fails on time.
#include "benchruns.h"
#include "devicesimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Milliseconds of one upload to `devices` devices, or -1 when it did not complete.
double uploadOnce(const QString &cli, const QString &items, int devices)
{
    std::vector<std::unique_ptr<DeviceSimulator>> simulators;
    QStringList args{"upload"};
    for (int i = 0; i < devices; ++i) {
        SimulatedDevice device;
        device.id = QString::number(5000 + i);
        simulators.push_back(std::make_unique<DeviceSimulator>(device));
        if (!simulators.back()->start())
            return -1;
        args << "--port" << simulators.back()->portPath();
    }
    args << items << "--offline";
    QTemporaryDir work;
    QProcess upload;
    upload.setWorkingDirectory(work.path());
    QEventLoop loop;
    QObject::connect(&upload, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&upload, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    upload.start(cli, args);
    loop.exec(); // the simulators answer from this loop
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return upload.state() == QProcess::NotRunning && upload.exitStatus() == QProcess::NormalExit
                   && upload.exitCode() == 0
               ? ms
               : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString bin = qEnvironmentVariable("DAZ_BIN_DIR", QDir::currentPath() + "/bin");
    const QString cli = bin + "/daz-uvezer-cli";
    QTemporaryDir dir;
    const QString items = dir.filePath("items.json");
    {
        QFile file(items);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(R"([{"data":"0201120d00c800","name":"Lamp","Icon":"71","Min":"0","Max":"100","Unit":""}])") < 0)
            return 1;
    }
    const int rounds = benchRuns(10);
    double one = 0;
    for (const int devices : {1, 4, 8}) {
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            const double ms = uploadOnce(cli, items, devices);
            if (ms < 0) {
                std::printf("upload to %d devices: did not complete\n", devices);
                return 1;
            }
            times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        if (devices == 1)
            one = median;
        std::printf("upload to %d device(s) at once: %.0f ms (%.2fx one device)\n", devices, median, median / one);
    }
    return 0;
}
