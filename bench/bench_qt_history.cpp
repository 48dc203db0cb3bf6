// What the device history costs as the registry grows: opening to rows shown, the longest
// time the window's event loop stood still meanwhile (the file is read on a pool thread), and
// one keystroke of the search. Prints figures; never fails on time.
#include "benchregistry.h"
#include "benchruns.h"
#include "devicehistorymodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct Opening {
    double milliseconds = 0;
    double longestStall = 0;
};

// One reload, timed to its rows; a 1 ms timer measures the gaps in the event loop meanwhile.
Opening openOnce(DeviceHistoryModel &model)
{
    QEventLoop loop;
    QObject::connect(&model, &DeviceHistoryModel::loadingChanged, &loop, [&] {
        if (!model.loading())
            loop.quit();
    });
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    double stall = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    clock.start();
    sinceTick.start();
    ticks.start();
    model.reload();
    loop.exec();
    stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6);
    return {clock.nsecsElapsed() / 1e6, stall};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    // The 100,000-device file only in the full runs of scripts/bench.sh; the sanitized test
    // build reads a tenth of it.
    const bool full = std::getenv("DAZ_BENCH_FULL") != nullptr;
    for (const int devices : {1000, full ? 100000 : 10000}) {
        {
            QFile file(dir.filePath("data.json"));
            if (!file.open(QIODevice::WriteOnly) || file.write(registryOf(devices)) < 0)
                return 1;
        }
        DeviceHistoryModel model;
        Opening worst;
        double total = 0;
        const int rounds = full ? (devices >= 100000 ? 10 : 50) : (devices >= 10000 ? 1 : 5);
        for (int i = 0; i < rounds; ++i) {
            const Opening opening = openOnce(model);
            total += opening.milliseconds;
            worst.longestStall = std::max(worst.longestStall, opening.longestStall);
        }
        if (model.total() != devices)
            return 1;
        const double keystroke = microsecondsPer(benchRuns(20), [&, n = 0]() mutable {
            model.setSearch(n++ % 2 ? QStringLiteral("4a") : QStringLiteral("4a3"));
        });
        model.setSearch(QString());
        std::printf("data.json with %d devices: open to rows %.1f ms (mean of %d), longest event-loop stall "
                    "meanwhile %.1f ms; one search keystroke %.1f ms\n",
                    devices, total / rounds, rounds, worst.longestStall, keystroke / 1000);
        std::fflush(stdout);
    }
    return 0;
}
