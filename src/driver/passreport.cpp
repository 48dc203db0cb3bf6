/*
 * Counts yield figures from pass records in one walk over them, oldest first. Records whose time
 * cannot be read drop out before the walk, and the sorted list holds pointers into the caller's
 * vector instead of copies. Each pass is first checked for a board not seen before, and only then
 * held against the window and the station. The tallies gather in maps, which become ordered lists
 * once the walk is over.
 */
#include "passreport.h"

#include "utctime.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_set>

namespace {

constexpr std::int64_t hour = 3600;
constexpr int hoursCharted = 24;

// The remainder of a negative number is zero or negative in C++, so an hour is added to keep the
// rounding downward: 7300 gives 7200, and -10 gives -3600, not 0.
std::int64_t hourOf(std::int64_t seconds)
{
    const std::int64_t rest = seconds % hour;
    return seconds - (rest < 0 ? rest + hour : rest);
}

// Most first, then by key.
std::vector<PassCount> mostFirst(const std::map<std::string, int> &counts)
{
    std::vector<PassCount> list;
    for (const auto &[key, count] : counts)
        list.push_back({key, count});
    std::stable_sort(list.begin(), list.end(), [](const PassCount &a, const PassCount &b) { return a.count > b.count; });
    return list;
}

// The passes whose time can be read, oldest first; of equal times, in the order given.
std::vector<std::pair<std::int64_t, const PassRecord *>> inTimeOrder(const std::vector<PassRecord> &passes)
{
    std::vector<std::pair<std::int64_t, const PassRecord *>> ordered;
    ordered.reserve(passes.size());
    for (const PassRecord &pass : passes)
        if (const auto at = utcSeconds(pass.recordedAt))
            ordered.emplace_back(*at, &pass);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return ordered;
}

} // namespace

PassReport passReport(const std::vector<PassRecord> &passes, const std::string &since, const std::string &until,
                      const std::string &station)
{
    PassReport report;
    report.since = since;
    report.until = until;
    report.station = station;
    const std::optional<std::int64_t> from = since.empty() ? std::optional<std::int64_t>(INT64_MIN) : utcSeconds(since);
    const std::optional<std::int64_t> to = utcSeconds(until);
    // Nothing falls into a window whose ends cannot be read.
    if (!from || !to)
        return report;

    const std::int64_t lastHour = hourOf(*to);
    // The chart spans at most 24 hours, the last one included. An empty `since` is tested before
    // hourOf, whose subtraction would overflow on INT64_MIN.
    const std::int64_t firstHour = std::max(lastHour - (hoursCharted - 1) * hour, since.empty() ? INT64_MIN : hourOf(*from));
    std::map<std::int64_t, int> doneInHour;
    std::map<std::string, int> byStage, byPort, byAdapter;
    std::unordered_set<std::string> idsSeen;
    for (const auto &[at, pass] : inTimeOrder(passes)) {
        // Whether a board was seen before is asked of the whole record, every station's passes too.
        const bool first = pass->deviceId.empty() || idsSeen.insert(pass->deviceId).second;
        // This test has to follow the insert above: a board seen before the window or at another
        // station is then no first pass here.
        if (at < *from || at > *to || (!station.empty() && pass->station != station))
            continue;
        // A pass with a result other than the three below still counts here and, when first, in
        // firstPasses.
        ++report.passes;
        const bool done = pass->result == "done";
        report.firstPasses += first ? 1 : 0;
        report.firstPassesDone += first && done ? 1 : 0;
        if (done) {
            ++report.done;
            // With `until` at 15:00:00, a pass at 14:00:00 is left out and one at 14:00:01 counts.
            report.doneLastHour += at > *to - hour ? 1 : 0;
            if (hourOf(at) >= firstHour)
                ++doneInHour[hourOf(at)];
        } else if (pass->result == "failed") {
            ++report.failed;
            ++byStage[pass->stage];
            ++byPort[pass->port];
            ++byAdapter[pass->adapter];
        } else if (pass->result == "stopped") {
            ++report.stopped;
        }
    }
    for (std::int64_t h = firstHour; h <= lastHour; h += hour)
        report.doneByHour.push_back({utcText(h), doneInHour.count(h) ? doneInHour[h] : 0});
    report.failuresByStage = mostFirst(byStage);
    report.failuresByPort = mostFirst(byPort);
    report.failuresByAdapter = mostFirst(byAdapter);
    return report;
}
