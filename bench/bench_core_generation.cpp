// How long the upload's check, the pin analysis and the two generation passes take over a
// full list of 32 items. Prints the median of many runs in microseconds; never fails on time.
#include "benchitems.h"
#include "benchruns.h"
#include "errorhandle.h"
#include "itemsjson.h"
#include "pinanalysis.h"
#include "widget.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// `prepare` runs before each timed `work` and is not counted.
template <typename Prepare, typename Work>
double medianMicroseconds(int runs, Prepare prepare, Work work)
{
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        prepare();
        // The clock starts after prepare returns and is read again right after work, before
        // push_back, so neither of those counts.
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        times.push_back(spent.count());
    }
    // Only the middle element needs its sorted place, so a full sort is not needed. With 2001 runs
    // that is index 1000; an even count gives the upper of the two middle values. runs must be at
    // least 1, or the next line reads an empty vector.
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<std::size_t>(runs / 2)];
}

// 16 relays and 12 contacts on ESP32S3 pins of their own, and 4 kinds without chip pins:
// nothing to find.
ItemList cleanItems32()
{
    // Twelve different pins, none of them from 1 to 16, which the relays below take as 1 + i.
    const int contactPins[] = {0, 17, 18, 21, 38, 39, 40, 41, 42, 46, 47, 48};
    ItemList items;
    for (int i = 0; i < 16; ++i)
        items.push_back(ConfigItem{{"data", byteListToHexString({2, 1, 1 + i, 200, 0, 200, 0})},
                                   {"name", "Switch"}});
    for (int pin : contactPins)
        items.push_back(ConfigItem{{"data", byteListToHexString({1, 1, pin, 13, 0, 5, 0})},
                                   {"name", "Door"}});
    // Four more items bring the list to 16 + 12 + 4 = 32.
    for (int kindCode : {16, 20, 23, 25})
        items.push_back(createItem(kindCode, "ESP32S3"));
    return items;
}

} // namespace

int main()
{
    const ItemList list = benchItems32();
    // Stop before timing if the list is refused, since the check's figure is meant for a list that
    // passes.
    if (errorchck(list) != "ok") {
        std::fprintf(stderr, "the benchmark list does not pass the check: %s\n", errorchck(list).c_str());
        return 1;
    }
    const int runs = benchRuns(2001);
    ItemList items;
    std::size_t sink = 0;
    const double check = medianMicroseconds(runs, [] {}, [&] { sink += errorchck(list).size(); });
    const ItemList clean = cleanItems32();
    const std::size_t found = analysePins(list, "ESP32").size();
    const double lint = medianMicroseconds(runs, [] {}, [&] { sink += analysePins(list, "ESP32").size(); });
    // The added 1 keeps sink growing even when the analysis returns no findings.
    const double lintClean = medianMicroseconds(runs, [] {}, [&] { sink += 1 + analysePins(clean, "ESP32S3").size(); });
    // items is copied from list again before each run, outside the timing, so a change
    // createwidget makes to it cannot reach the next run.
    const double online = medianMicroseconds(runs, [&] { items = list; }, [&] {
        sink += createwidget(items, "Bench", "5").deviceConfig.size();
    });
    const double file = medianMicroseconds(runs, [&] { items = list; }, [&] {
        sink += createwidgetx(items, "Bench", "5").deviceConfig.size();
    });
    // The same call as the online figure plus compactJson, so the gap between the two is roughly
    // the cost of the text.
    const double text = medianMicroseconds(runs, [&] { items = list; }, [&] {
        sink += compactJson(createwidget(items, "Bench", "5").fullwidget).size();
    });

    std::printf("errorchck, 32 items: %.1f us (median of %d)\n", check, runs);
    std::printf("pin analysis, 32 items with %zu findings: %.1f us\n", found, lint);
    std::printf("pin analysis, 32 items with %zu findings: %.1f us\n", analysePins(clean, "ESP32S3").size(), lintClean);
    std::printf("createwidget, 32 items: %.1f us\n", online);
    std::printf("createwidgetx, 32 items: %.1f us\n", file);
    std::printf("createwidget plus compact text, 32 items: %.1f us\n", text);
    return sink == 0 ? 1 : 0;
}
