/*
 * Renders a finished pass report in three forms: a JSON object, CSV lines and text for a person.
 * The JSON and CSV forms walk the same two name tables, one for the counts and one for the lists
 * of figures, so a name or an order changed there changes in both. The text form picks its fields
 * itself and works out what the report does not hold: the percentage, the hourly rates and the
 * bars.
 */
#include "passreporttext.h"

#include "save.h"
#include "utctime.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

// The lists of figures by name, in the report's order.
std::vector<std::pair<const char *, const std::vector<PassCount> *>> figureLists(const PassReport &report)
{
    // The pointers lead into `report`, so the table must not outlive it.
    return {{"doneByHour", &report.doneByHour},
            {"failuresByStage", &report.failuresByStage},
            {"failuresByPort", &report.failuresByPort},
            {"failuresByAdapter", &report.failuresByAdapter}};
}

// The counts by name, in the report's order.
std::vector<std::pair<const char *, int>> counts(const PassReport &report)
{
    return {{"passes", report.passes},
            {"done", report.done},
            {"failed", report.failed},
            {"stopped", report.stopped},
            {"firstPasses", report.firstPasses},
            {"firstPassesDone", report.firstPassesDone},
            {"doneLastHour", report.doneLastHour}};
}

std::string oneDecimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// "uploading 3, flashing 1", "none"; a key nobody recorded is "unknown".
std::string figuresText(const std::vector<PassCount> &figures)
{
    if (figures.empty())
        return "none";
    std::string text;
    for (const PassCount &figure : figures)
        text += (text.empty() ? "" : ", ") + (figure.key.empty() ? std::string("unknown") : figure.key) + " "
                + std::to_string(figure.count);
    return text;
}

// Boards done per hour over the window, or over the hours charted when it has no start.
std::string shiftRate(const PassReport &report)
{
    if (report.since.empty()) {
        int done = 0;
        for (const PassCount &hour : report.doneByHour)
            done += hour.count;
        const auto hours = static_cast<double>(report.doneByHour.size());
        return oneDecimal(hours > 0 ? done / hours : 0.0) + " over the last " + std::to_string(report.doneByHour.size())
               + " hours";
    }
    const auto since = utcSeconds(report.since), until = utcSeconds(report.until);
    // An unreadable end, an empty window or one that runs backwards gives zero or fewer hours, and
    // the line below then prints 0.0 instead of dividing.
    const double hours = since && until ? static_cast<double>(*until - *since) / 3600.0 : 0.0;
    return oneDecimal(hours > 0 ? report.done / hours : 0.0) + " over the shift";
}

// A bar of '#' per hour, the busiest hour's forty long.
constexpr int longestBar = 40;

std::string hoursText(const std::vector<PassCount> &doneByHour)
{
    // Starting at 1 keeps the division below defined when no hour has a done pass.
    int most = 1;
    for (const PassCount &hour : doneByHour)
        most = std::max(most, hour.count);
    std::string text;
    for (const PassCount &hour : doneByHour) {
        // "2026-12-10T14:00:00Z" as "2026-12-10 14:00"
        const std::string when = hour.key.size() >= 16 ? hour.key.substr(0, 10) + " " + hour.key.substr(11, 5) : hour.key;
        char count[16];
        std::snprintf(count, sizeof count, "%4d", hour.count);
        // Rounds up, so that an hour with any done pass shows at least one '#': with a busiest
        // hour of 100, a count of 1 gives (40 + 99) / 100 = 1, and 100 gives the full 40. The
        // product is taken in long long because a large count times forty could overflow an int.
        const auto bar = static_cast<std::size_t>((static_cast<long long>(hour.count) * longestBar + most - 1) / most);
        text += "  " + when + count + (bar > 0 ? " " + std::string(bar, '#') : "") + "\n";
    }
    return text;
}

} // namespace

nlohmann::ordered_json reportJson(const PassReport &report)
{
    Json object = Json::object();
    object["since"] = report.since;
    object["until"] = report.until;
    object["station"] = report.station;
    for (const auto &[name, count] : counts(report))
        object[name] = count;
    for (const auto &[name, figures] : figureLists(report)) {
        // Made an array explicitly, so that a list without figures comes out as [] and not as
        // null.
        Json list = Json::array();
        for (const PassCount &figure : *figures)
            list.push_back(Json{{"key", figure.key}, {"count", figure.count}});
        object[name] = std::move(list);
    }
    return object;
}

// Only the key goes through appendCsvField, since it carries recorded text such as stations and
// ports; the figure names are fixed words and the counts are digits. The window's lines put their
// value in the key column and leave the count empty, and a list without figures adds no line at
// all.
std::string reportCsv(const PassReport &report)
{
    std::string out = "figure,key,count\r\n";
    const auto line = [&out](const char *figure, std::string_view key, const std::string &count) {
        out += figure;
        out += ',';
        appendCsvField(out, key);
        out += ',' + count + "\r\n";
    };
    line("since", report.since, "");
    line("until", report.until, "");
    line("station", report.station, "");
    for (const auto &[name, count] : counts(report))
        line(name, "", std::to_string(count));
    for (const auto &[name, figures] : figureLists(report))
        for (const PassCount &figure : *figures)
            line(name, figure.key, std::to_string(figure.count));
    return out;
}

std::string reportText(const PassReport &report)
{
    std::string text = "passes from " + (report.since.empty() ? std::string("the first on record") : report.since)
                       + " to " + report.until + ", "
                       + (report.station.empty() ? std::string("every station") : "station " + report.station) + "\n";
    // Without first passes there is no yield to divide out, and 0% would read as if all of them
    // had failed. The 100.0 makes the division a floating one: 7 of 8 gives 87.5.
    if (report.firstPasses > 0)
        text += "first-pass yield " + oneDecimal(100.0 * report.firstPassesDone / report.firstPasses) + "% ("
                + std::to_string(report.firstPassesDone) + " of " + std::to_string(report.firstPasses)
                + " first passes)\n";
    else
        text += "first-pass yield: no first passes\n";
    text += "boards per hour: " + std::to_string(report.doneLastHour) + " in the last hour, " + shiftRate(report) + "\n";
    text += "passes: " + std::to_string(report.passes) + " (" + std::to_string(report.done) + " done, "
            + std::to_string(report.failed) + " failed, " + std::to_string(report.stopped) + " stopped)\n";
    text += "done by hour (UTC):\n" + hoursText(report.doneByHour);
    text += "failures by stage: " + figuresText(report.failuresByStage) + "\n";
    text += "failures by port: " + figuresText(report.failuresByPort) + "\n";
    text += "failures by adapter: " + figuresText(report.failuresByAdapter) + "\n";
    return text;
}
