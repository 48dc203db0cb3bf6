// What recording one device in data.json costs as the registry grows: the whole update as
// an upload makes it (lock, read, check, splice, write beside, flush to disk, rename), for a
// new device, for one already recorded and into a registry another tool wrote indented; and
// eight processes recording at once, as a line of eight stations does. Prints figures; never
// fails on time.
#include "benchregistry.h"
#include "benchruns.h"
#include "deviceregistry.h"
#include "registryrecorder.h"
#include "save.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// One station: records device `id` as an upload does, waiting its turn at the lock.
int recordOne(const QString &path, const QString &id)
{
    RegistryRecorder recorder;
    int status = 1;
    QObject::connect(&recorder, &RegistryRecorder::recorded, [&status] { status = 0; });
    QObject::connect(&recorder, &RegistryRecorder::notRecorded,
                     [](const QString &error) { std::fprintf(stderr, "%s\n", qPrintable(error)); });
    // The program's application is a QCoreApplication: qApp would name a QGuiApplication.
    QObject::connect(&recorder, &RegistryRecorder::settled, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    recorder.record(path, id, QString(64, 'd'), QStringLiteral("6b6579"), QStringLiteral("2026-03-02T10:00:00Z"));
    if (recorder.pending())
        QCoreApplication::exec();
    return status;
}

// Eight processes record a device each at once; the wall time until the last is done and
// how many of the eight data.json holds.
void eightStations(const QString &path)
{
    QElapsedTimer wall;
    wall.start();
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int n = 0; n < 8; ++n) {
        stations.push_back(std::make_unique<QProcess>());
        stations.back()->start(QCoreApplication::applicationFilePath(),
                               {QStringLiteral("--record-one"), path, QStringLiteral("station%1").arg(n)});
    }
    int done = 0;
    for (auto &station : stations)
        done += station->waitForFinished(600000) && station->exitCode() == 0;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000;
    QFile file(path);
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    int held = 0;
    for (int n = 0; n < 8; ++n)
        held += text.contains("\"id\":\"station" + QByteArray::number(n) + '"');
    std::printf("  eight processes at once: all done in %.2f s; %d of 8 say recorded, data.json holds %d of 8\n",
                seconds, done, held);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--record-one")
        return recordOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    // The figures come from the full runs of scripts/bench.sh, up to a million devices (about
    // 190 MB); the short ctest run of the sanitized build only checks that every step still
    // works, on registries a hundred times smaller.
    const bool full = std::getenv("DAZ_BENCH_FULL") != nullptr;
    const std::vector<int> sizes = full ? std::vector<int>{1000, 100000, 1000000} : std::vector<int>{1000, 10000};
    std::size_t sink = 0;
    for (const int devices : sizes) {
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
            const RegistryRecord record = tryRecordDevice(path, QString::number(next++), QString(64, 'b'),
                                                          QStringLiteral("6b6579"), QStringLiteral("2026-03-02T10:00:00Z"));
            sink += record.outcome == RegistryRecord::Recorded;
            error = record.error.isEmpty() ? error : record.error;
        });
        const double addedCpu = static_cast<double>(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC / rounds;
        const QString known = QString::number(1000000 + devices / 2);
        const double updated = microsecondsPer(rounds, [&] {
            const RegistryRecord record = tryRecordDevice(path, known, QString(64, 'c'), QStringLiteral("6b6579"),
                                                          QStringLiteral("2026-03-02T10:00:00Z"));
            sink += record.outcome == RegistryRecord::Recorded;
            error = record.error.isEmpty() ? error : record.error;
        });
        std::printf("data.json with %d devices (%.1f MB): record a new device %.1f ms (%.1f ms processor), "
                    "update a known one %.1f ms; the checking pass alone %.1f ms\n",
                    devices, bytes / 1e6, added / 1000, addedCpu, updated / 1000, spliced / 1000);
        if (!error.isEmpty())
            std::printf("  not recorded: %s\n", qPrintable(error));

        // Indented by another tool: the white space goes and the text is spliced. Each round
        // starts from the indented file again, since a record leaves it compact.
        QByteArray indented = registryOf(devices);
        indented.replace("},{", "},\n  {").replace("\":\"", "\": \"").replace("\",\"", "\", \"");
        indented = "[\n  " + indented.mid(1, indented.size() - 2) + "\n]\n";
        const int indentedRounds = benchRuns(devices >= 1000000 ? 3 : 10);
        double indentedTotal = 0;
        int indentedRecorded = 0;
        for (int round = 0; round < indentedRounds; ++round) {
            if (!writeFile(path, indented))
                return 1;
            indentedTotal += microsecondsPer(1, [&] {
                indentedRecorded += tryRecordDevice(path, QStringLiteral("new"), QString(64, 'b'),
                                                    QStringLiteral("6b6579"), QStringLiteral("2026-03-02T10:00:00Z"))
                                        .outcome
                                    == RegistryRecord::Recorded;
            });
        }
        std::printf("  indented (%.1f MB): record a new device %.1f ms (%d of %d recorded)\n",
                    static_cast<double>(indented.size()) / 1e6, indentedTotal / indentedRounds / 1000, indentedRecorded,
                    indentedRounds);
        sink += static_cast<std::size_t>(indentedRecorded);
        if (devices == sizes[1]) {
            if (!writeFile(path, indented))
                return 1;
            eightStations(path);
        }
    }
    return sink == 0 ? 1 : 0;
}
