#include "demoshift.h"

#include "stationlogline.h"

#include <array>
#include <string>

namespace demoshift {

namespace {

struct Outcome {
    const char *result;
    const char *stage;
    const char *reason;
    bool identified;
};

const Outcome doneOutcome{"done", "done", "", true};
// What befalls the passes of each round of 36; the others are done.
const std::array<std::pair<int, Outcome>, 5> mishaps{{
        {5, {"failed", "flashing", "The firmware flasher ended with an error: A fatal error occurred: Failed to connect", false}},
        {12, {"failed", "uploading", "The board did not confirm the configuration", true}},
        // The board of pass 12, run again on its port.
        {14, {"done", "done", "rework: pass 2, never done", true}},
        {20, {"failed", "identifying", "The board did not answer", false}},
        {29, {"failed", "flashing", "The firmware flasher ended with an error: A fatal error occurred: Failed to connect", false}},
}};
constexpr int round = 36;
// The pass that reworks a board, and how many passes before it the board failed.
constexpr int reworkAt = 14;
constexpr int reworkAfter = 2;
// The port whose adapter's cable is worn: the flasher fails there.
constexpr int wornPort = 3;

const Outcome &outcomeOf(int pass)
{
    for (const auto &[at, outcome] : mishaps)
        if (pass % round == at)
            return outcome;
    return doneOutcome;
}

std::string durationsOf(const Outcome &outcome, int pass)
{
    const int flashing = 38000 + (pass * 337) % 6000;
    if (std::string(outcome.stage) == "flashing")
        return "{\"flashing\":" + std::to_string(flashing / 4) + "}";
    if (std::string(outcome.stage) == "identifying")
        return "{\"flashing\":" + std::to_string(flashing) + ",\"restarting\":2100,\"identifying\":3000}";
    return "{\"flashing\":" + std::to_string(flashing) + ",\"restarting\":2100,\"identifying\":300,\"uploading\":900"
           + (std::string(outcome.stage) == "done" ? ",\"registering\":450}" : "}");
}

} // namespace

QByteArray log(const QDateTime &since, const QDateTime &until)
{
    std::string text = stationLogHeader();
    const qint64 span = since.secsTo(until);
    for (int pass = 0; pass < passes; ++pass) {
        const Outcome &outcome = outcomeOf(pass);
        // Evenly spread, each a little early or late.
        const qint64 at = span * (2 * pass + 1) / (2 * passes) + ((pass * 7919) % 121) - 60;
        const bool flasherFailed = std::string(outcome.result) == "failed" && std::string(outcome.stage) == "flashing";
        const bool rework = pass % round == reworkAt;
        const int serial = rework ? pass - reworkAfter : pass;
        // The boards go round the four ports, not quite in turn.
        const int port = flasherFailed ? wornPort : (serial + serial / 4) % 4;
        StationLogEntry entry;
        entry.time = since.addSecs(at).toUTC().toString(Qt::ISODate).toStdString();
        entry.port = "/dev/ttyUSB" + std::to_string(port);
        if (outcome.identified) {
            entry.deviceid = std::to_string(1937000 + serial);
            entry.macaddress = "24:0A:C4:1D:" + std::to_string(10 + serial / 100) + ":" + std::to_string(10 + serial % 90);
        }
        entry.stage = outcome.stage;
        entry.result = outcome.result;
        entry.reason = outcome.reason;
        entry.station = "bench-1";
        entry.operatorName = "Ana";
        entry.adapter = port < 2 ? "10c4:ea60" : "1a86:7523";
        entry.recipe = "3f9a0c12de45";
        entry.durations = durationsOf(outcome, pass);
        text += stationLogLine(entry);
    }
    return QByteArray::fromStdString(text);
}

} // namespace demoshift
