// The production station: provision --flash on 1, 4 and 8 simulated boards at once, with a
// stand-in flasher that writes for a fixed second and the restart wait set to half a second.
// Prints the whole time, its ratio to one board, and the station's own overhead per board
// for 8 at once: each board's time to "done" less its flasher's run and the restart wait
// (the program's start, the reconnect, identify, upload and record). Never fails on time.
#include "benchruns.h"
#include "devicesimulator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// Used twice: main writes it to the settings file as flasherResetWaitMs, and provisionOnce
// subtracts it from each board's time. If the two differed, the overhead would be off by the
// difference.
constexpr int restartWaitMs = 500;

// Writes progress for a second, then the reset line; notes its start and end (ns since
// the epoch) in times-PORTNAME beside it.
const QByteArray flasherScript = R"sh(#!/bin/sh
here=$(dirname "$0")
start=$(date +%s%N)
port=""; previous=""
for arg in "$@"; do [ "$previous" = "-port" ] && port="$arg"; previous="$arg"; done
for p in 10 20 30 40 50 60 70 80 90 100; do
    printf 'Writing at 0x000%02x000... (%d %%)\r' "$p" "$p"
    sleep 0.1
done
printf '\nHard resetting via RTS pin...\n'
echo "$start $(date +%s%N)" > "$here/times-$(basename "$port")"
)sh";

// wallMs keeps its -1 unless the run completed; main tests for a negative value before it uses
// either field.
struct Run {
    double wallMs = -1;
    std::vector<double> overheadMs; // per board
};

// A short write counts as failure. The file is closed before the execute bit is set, so the script
// is flushed and no longer open for writing when it is run.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !executable || file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

Run provisionOnce(const QString &cli, const QString &items, const QString &config, int boards)
{
    Run run;
    QTemporaryDir work;
    // The script leaves its times files in its own directory, so they land in work, where they are
    // read back below. A new directory for each run keeps old times out.
    if (!writeFile(work.filePath("ved.oza"), flasherScript, true))
        return run;
    std::vector<std::unique_ptr<DeviceSimulator>> simulators;
    QStringList args{"provision"};
    for (int i = 0; i < boards; ++i) {
        SimulatedDevice device;
        device.id = QString::number(9000 + i);
        simulators.push_back(std::make_unique<DeviceSimulator>(device));
        if (!simulators.back()->start())
            return run;
        args << "--port" << simulators.back()->portPath();
    }
    args << items << "--offline" << "--flash" << "--json";
    QProcess provision;
    provision.setWorkingDirectory(work.path());
    auto environment = QProcessEnvironment::systemEnvironment();
    // Points the child at the settings main wrote, in place of the user's own.
    environment.insert("XDG_CONFIG_HOME", config);
    provision.setProcessEnvironment(environment);
    // Keyed by port, so a repeated "done" replaces the earlier time and the map's size is the
    // number of distinct boards finished.
    std::map<QString, qint64> doneAtNs; // each board's "done", as read
    // A read may end in the middle of a line; the rest waits here for the next one.
    QByteArray pending;
    QObject::connect(&provision, &QProcess::readyReadStandardOutput, [&] {
        // Milliseconds scaled to nanoseconds, so the resolution is 1 ms, and lines that arrive in
        // one read share one time.
        const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000000;
        pending += provision.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            // A line that is not a JSON object parses to an empty one, has no stage and is passed
            // over.
            const QJsonObject line = QJsonDocument::fromJson(pending.left(end)).object();
            pending.remove(0, end + 1);
            if (line.value("stage").toString() == "done")
                doneAtNs[line.value("port").toString()] = now;
        }
    });
    QEventLoop loop;
    QObject::connect(&provision, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started emits errorOccurred but never finished; without this the
    // loop would run until the time limit.
    QObject::connect(&provision, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    const qint64 startNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    QElapsedTimer timer;
    timer.start();
    provision.start(cli, args);
    loop.exec(); // the simulators answer from this loop
    const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // After the two-minute limit the process is still running, which is caught here and leaves
    // wallMs at -1.
    if (provision.state() != QProcess::NotRunning || provision.exitCode() != 0 || int(doneAtNs.size()) != boards)
        return run;
    run.wallMs = wall;
    for (const auto &[port, doneNs] : doneAtNs) {
        // Same name as the script's basename gives: /dev/pts/5 is read from times-5.
        QFile times(work.filePath("times-" + QFileInfo(port).fileName()));
        if (!times.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> parts = times.readAll().trimmed().split(' ');
        const double flasherMs = (parts.value(1).toDouble() - parts.value(0).toDouble()) / 1e6;
        // A board done 2100 ms after the start, with a flasher run of 1050 ms, leaves 2100 - 1050
        // - 500 = 550 ms.
        run.overheadMs.push_back(static_cast<double>(doneNs - startNs) / 1e6 - flasherMs - restartWaitMs);
    }
    return run;
}

// Takes a copy, so the caller's order is kept. An even count gives the upper middle value: the
// third of four.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString bin = qEnvironmentVariable("DAZ_BIN_DIR", QDir::currentPath() + "/bin");
    const QString cli = bin + "/daz-uvezer-cli";
    QTemporaryDir dir;
    const QString items = dir.filePath("items.json");
    const QString config = dir.filePath("config");
    if (!QDir().mkpath(config + "/DAZ")
        || !writeFile(config + "/DAZ/DAZ Uvezer.conf",
                      QByteArray("[settings]\nflasherResetWaitMs=") + QByteArray::number(restartWaitMs) + "\n")
        || !writeFile(items, R"([{"data":"0201120d00c800","name":"Lamp","Icon":"71","Min":"0","Max":"100","Unit":""}])"))
        return 1;
    const int rounds = benchRuns(5);
    double one = 0;
    // One board must come first: its median is the divisor for every ratio.
    for (const int boards : {1, 4, 8}) {
        std::vector<double> walls;
        std::vector<double> overheads;
        for (int r = 0; r < rounds; ++r) {
            const Run run = provisionOnce(cli, items, config, boards);
            if (run.wallMs < 0) {
                std::printf("provision --flash on %d boards: did not complete\n", boards);
                return 1;
            }
            walls.push_back(run.wallMs);
            // Overheads are pooled over boards and rounds, so five rounds of 8 boards give a
            // median of 40 values, while the wall time has one value per round.
            overheads.insert(overheads.end(), run.overheadMs.begin(), run.overheadMs.end());
        }
        const double wall = median(walls);
        if (boards == 1)
            one = wall;
        std::printf("provision --flash, %d board(s) at once: %.0f ms (%.2fx one board); station overhead per "
                    "board %.0f ms (median; flasher 1 s and restart wait %d ms excluded)\n",
                    boards, wall, wall / one, median(overheads), restartWaitMs);
    }
    return 0;
}
