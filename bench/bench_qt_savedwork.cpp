// How long an item change spends saving the work (the whole record written to the
// preference file on the UI thread), and how long the start-up restore takes, for lists
// of 32 and 100 items. Prints figures; never fails on time.
#include "addpin.h"
#include "configstate.h"
#include "settingspreferencestore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double medianMilliseconds(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[std::size_t(runs / 2)];
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13, 16, 17, 19, 20, 21, 22, 23, 24, 25};

    for (int count : {32, 100}) {
        SettingsPreferenceStore prefs(dir.filePath(QString("bench-%1.conf").arg(count)));
        ConfigState state({.preferences = &prefs});
        for (int i = 0; i < count; ++i)
            state.callback(QString::fromStdString(addRequestJson(*catalogueRow(kinds[i % std::size(kinds)]))));

        const double save = medianMilliseconds(50, [&] { state.setItemName(0, "Renamed"); });
        const QString record = prefs.value("dataseved").value_or("");
        const double write = medianMilliseconds(50, [&] { prefs.setValue("dataseved", record); });
        const double restore = medianMilliseconds(50, [&] {
            ConfigState restarted({.preferences = &prefs});
            restarted._loadPreferences();
        });
        std::printf("%d items (record %lld bytes): item change with save %.2f ms, of which the file write "
                    "%.2f ms; start-up restore %.2f ms\n",
                    count, static_cast<long long>(record.size()), save, write, restore);
    }
    return 0;
}
