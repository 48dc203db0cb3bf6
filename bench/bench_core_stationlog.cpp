// What a station without a server pays for its yield report and a unit's story: the station
// log read whole and counted. A busy station's year: 100,000 passes, one in nine failed, most
// boards seen once. Prints figures; never fails on time.
#include "benchruns.h"
#include "passreport.h"
#include "stationlogline.h"

#include <cstdio>
#include <string>

int main()
{
    // A tenth of it in the short runs of the sanitized build, where each line costs far more.
    const int lines = benchRuns(100000);
    std::string log = stationLogHeader();
    for (int i = 0; i < lines; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "2026-%02d-%02dT%02d:%02d:%02dZ", 1 + i / 9000, 1 + i / 330 % 27, i / 14 % 24,
                      i % 60, i * 7 % 60);
        const bool failed = i % 9 == 0;
        log += stationLogLine({time, "/dev/ttyUSB" + std::to_string(i % 4), std::to_string(i % 90000), "24:0A:C4:1D:7E:50",
                               failed ? "uploading" : "done", failed ? "failed" : "done",
                               failed ? "the device did not answer, twice" : "", "bench " + std::to_string(i % 3), "Ana",
                               "1a86:7523", "7e7c03639a46", R"({"flashing":41230,"restarting":2100,"uploading":900})"});
    }
    const int rounds = benchRuns(10);
    std::size_t sink = 0;
    std::vector<PassRecord> passes;
    const double read = microsecondsPer(rounds, [&] {
        passes = readStationLog(log);
        sink += passes.size();
    });
    const double report = microsecondsPer(rounds, [&] {
        sink += static_cast<std::size_t>(passReport(passes, "2026-06-01T00:00:00Z", "2026-12-18T12:00:00Z", "").passes);
    });
    const double story = microsecondsPer(rounds, [&] { sink += passesOfDevice(passes, "4711").size(); });
    std::printf("station log of %d passes (%.1f MB): read %.1f ms, report %.1f ms, one board's passes %.1f ms (%zu)\n",
                lines, static_cast<double>(log.size()) / 1e6, read / 1000, report / 1000, story / 1000, sink);
    return 0;
}
