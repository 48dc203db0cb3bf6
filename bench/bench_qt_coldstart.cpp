// Start-up of the program to its first complete frame, and its peak memory, beside the
// smallest Qt Quick window the same build makes (the floor) and the smallest Material window
// (the floor of the controls the program draws with). Every start is a new process
// with private home, configuration, data and cache folders; the time runs from fork to
// exit (the program exits once the frame is written), the peak resident memory comes from
// wait4. Each program starts 10 times when scripts/bench.sh takes the figures, once in the
// short ctest run. Prints figures; never fails on time.
#include "benchruns.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Start {
    double ms = 0;
    double peakMiB = 0;
    bool ok = false;
};

// The environment of one start: private folders, nothing of the user's.
std::vector<QByteArray> environmentFor(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    // A sanitized build would spend its exit looking for leaks; the tests do that.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    std::vector<QByteArray> entries;
    for (const QString &entry : env.toStringList())
        entries.push_back(entry.toLocal8Bit());
    return entries;
}

Start startOnce(const QString &program, const char *option)
{
    QTemporaryDir home;
    const QString shot = home.filePath("first-frame.png");
    const std::vector<QByteArray> env = environmentFor(home.path());
    std::vector<char *> envp;
    for (const QByteArray &entry : env)
        envp.push_back(const_cast<char *>(entry.constData()));
    envp.push_back(nullptr);
    const QByteArray path = QFile::encodeName(program);
    const QByteArray shotArg = QFile::encodeName(shot);
    const QByteArray cwd = QFile::encodeName(home.path());
    std::vector<char *> argv{const_cast<char *>(path.constData()), const_cast<char *>("--screenshot"),
                             const_cast<char *>(shotArg.constData())};
    if (option)
        argv.push_back(const_cast<char *>(option));
    argv.push_back(nullptr);

    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(cwd.constData()) == 0)
            execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    Start start;
    if (child < 0)
        return start;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return start;
    start.ms = double(clock.nsecsElapsed()) / 1e6;
    start.peakMiB = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    start.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && QFile(shot).size() > 0;
    if (!start.ok)
        std::fprintf(stderr, "%s did not write its first frame (status %d)\n", path.constData(), status);
    return start;
}

struct Figures {
    double firstMs = 0;
    double medianMs = 0;
    double medianPeakMiB = 0;
    int failed = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

Figures measure(const QString &program, int starts, const char *option = nullptr)
{
    Figures figures;
    std::vector<double> times, peaks;
    for (int i = 0; i < starts; ++i) {
        const Start start = startOnce(program, option);
        if (!start.ok) {
            ++figures.failed;
            continue;
        }
        if (times.empty())
            figures.firstMs = start.ms;
        times.push_back(start.ms);
        peaks.push_back(start.peakMiB);
    }
    figures.medianMs = median(times);
    figures.medianPeakMiB = median(peaks);
    return figures;
}

} // namespace

int main()
{
    const QString bin = qEnvironmentVariable("DAZ_BIN_DIR", QDir::currentPath() + "/bin");
    const int starts = benchRuns(10);
    const Figures program = measure(bin + "/daz-uvezer", starts);
    const Figures floor = measure(bin + "/daz-bench-minimal-window", starts);
    const Figures material = measure(bin + "/daz-bench-minimal-window", starts, "--material");
    if (program.failed == starts || floor.failed == starts) {
        std::puts("cold start: no start reached its first frame");
        return 0;
    }
    std::printf("cold start to first frame, daz-uvezer: median %.0f ms (first start %.0f ms), peak RSS %.1f MiB, "
                "over %d starts\n",
                program.medianMs, program.firstMs, program.medianPeakMiB, starts - program.failed);
    std::printf("cold start to first frame, minimal Qt Quick window: median %.0f ms (first start %.0f ms), "
                "peak RSS %.1f MiB\n",
                floor.medianMs, floor.firstMs, floor.medianPeakMiB);
    std::printf("daz-uvezer against the minimal window: %.2fx the time, %.2fx the peak memory\n",
                program.medianMs / floor.medianMs, program.medianPeakMiB / floor.medianPeakMiB);
    // The floor of any window drawn with the controls the program uses.
    if (material.failed < starts)
        std::printf("cold start to first frame, Material window with a tool bar and a button: median %.0f ms, "
                    "peak RSS %.1f MiB (%.2fx the minimal window's time, %.2fx its peak memory); daz-uvezer "
                    "against it: %.2fx the time, %.2fx the peak memory\n",
                    material.medianMs, material.medianPeakMiB, material.medianMs / floor.medianMs,
                    material.medianPeakMiB / floor.medianPeakMiB, program.medianMs / material.medianMs,
                    program.medianPeakMiB / material.medianPeakMiB);
    return 0;
}
