// What recording one device in data.json costs as the registry grows: the whole update as
// an upload makes it (lock, read, check, splice, write beside, flush to disk, rename), for a
// new device and for one already recorded. Prints figures; never fails on time.
#include "benchregistry.h"
#include "benchruns.h"
#include "deviceregistry.h"
#include "save.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The million-device file (about 190 MB) only in the full runs of scripts/bench.sh.
    const bool full = std::getenv("DAZ_BENCH_FULL") != nullptr;
    std::size_t sink = 0;
    for (const int devices : {1000, 100000, 1000000}) {
        if (devices > 100000 && !full)
            continue;
        QTemporaryDir dir;
        const QString path = dir.filePath("data.json");
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(registryOf(devices)) < 0)
                return 1;
        }
        const double bytes = static_cast<double>(QFile(path).size());
        // The text alone, in memory: the checking pass that finds where the change goes.
        const QByteArray text = registryOf(devices);
        const double spliced = microsecondsPer(benchRuns(devices >= 1000000 ? 10 : 30), [&] {
            sink += registryEdits(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), "new",
                                  std::string(64, 'b'), "6b6579", "2026-03-02T10:00:00Z")
                        ->size();
        });
        const int rounds = benchRuns(devices >= 1000000 ? 10 : devices >= 100000 ? 30 : 100);
        int next = 0;
        QString error;
        // Wall time includes the flush to disk; the processor time is the program's own share.
        const std::clock_t cpuStart = std::clock();
        const double added = microsecondsPer(rounds, [&] {
            sink += recordDevice(path, QString::number(next++), QString(64, 'b'), QStringLiteral("6b6579"),
                                 QStringLiteral("2026-03-02T10:00:00Z"), &error);
        });
        const double addedCpu = static_cast<double>(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC / rounds;
        const QString known = QString::number(1000000 + devices / 2);
        const double updated = microsecondsPer(rounds, [&] {
            sink += recordDevice(path, known, QString(64, 'c'), QStringLiteral("6b6579"),
                                 QStringLiteral("2026-03-02T10:00:00Z"), &error);
        });
        std::printf("data.json with %d devices (%.1f MB): record a new device %.1f ms (%.1f ms processor), "
                    "update a known one %.1f ms; the checking pass alone %.1f ms\n",
                    devices, bytes / 1e6, added / 1000, addedCpu, updated / 1000, spliced / 1000);
        if (!error.isEmpty())
            std::printf("  not recorded: %s\n", qPrintable(error));
    }
    return sink == 0 ? 1 : 0;
}
