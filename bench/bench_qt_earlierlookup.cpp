// What looking up a board's earlier passes costs a station without a shared registry, as its
// data.json and station log grow: both files read whole, off the window's thread, once per
// board before anything is sent to it; parsed only when they mention its id. Prints figures;
// never fails on time.
#include "benchregistry.h"
#include "benchruns.h"
#include "earlierlookup.h"
#include "stationlogline.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A station log of `passes` passes, two of each board of registryOf(passes / 2).
QByteArray stationLogOf(int passes)
{
    std::string text = stationLogHeader();
    text.reserve(static_cast<std::size_t>(passes) * 200);
    for (int i = 0; i < passes; ++i) {
        const std::string id = std::to_string(1000000 + i / 2);
        text += stationLogLine({"2026-03-01T14:05:09Z", "/dev/ttyUSB" + std::to_string(i % 8), id, "24:0A:C4:1D:7E:50",
                                "done", "done", "", "bench 1", "Ana", "10c4:ea60", "3f2a9c0b1d4e",
                                R"({"flashing":41230,"restarting":2100,"identifying":300,"uploading":900})"});
    }
    return QByteArray::fromStdString(text);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool full = std::getenv("DAZ_BENCH_FULL") != nullptr;
    const std::vector<int> sizes = full ? std::vector<int>{1000, 100000, 1000000} : std::vector<int>{1000, 10000};
    int found = 0;
    for (const int devices : sizes) {
        QTemporaryDir dir;
        const QString registry = dir.filePath("data.json"), log = dir.filePath("station-log.csv");
        if (!writeFile(registry, registryOf(devices)) || !writeFile(log, stationLogOf(2 * devices)))
            return 1;
        const QString known = QString::number(1000000 + devices / 2);
        const int rounds = benchRuns(devices >= 1000000 ? 10 : devices >= 100000 ? 30 : 100);
        const double both = microsecondsPer(rounds, [&] {
            found += earlierInStationFiles(log, registry, known).earlier.count;
        });
        const double registryOnly = microsecondsPer(rounds, [&] {
            found += earlierInStationFiles(QString(), registry, known).earlier.count;
        });
        // A board neither file mentions: most boards of a line.
        const double unmet = microsecondsPer(rounds, [&] {
            found += earlierInStationFiles(log, registry, QStringLiteral("unmet")).earlier.count;
        });
        std::printf("%d devices in data.json (%.1f MB), %d passes in the station log (%.1f MB): a board met before "
                    "%.1f ms (from data.json alone %.1f ms), a new board %.1f ms\n",
                    devices, static_cast<double>(QFile(registry).size()) / 1e6, 2 * devices,
                    static_cast<double>(QFile(log).size()) / 1e6, both / 1000, registryOnly / 1000, unmet / 1000);
    }
    return found > 0 ? 0 : 1;
}
