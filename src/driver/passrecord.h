#pragma once
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One board's pass at a station as the line keeps it: written once, never rewritten. The
// station log, the outbox and the registry's `passes` table hold the same facts.
struct PassRecord {
    // UTC, "2026-12-10T14:05:09Z": the station's clock when the pass ended; the registry
    // stores its own clock's instant instead.
    std::string recordedAt;
    std::string station;
    std::string operatorName;
    std::string port;
    std::string adapter;   // the USB adapter's "vendor:product" ("10c4:ea60"); "" unknown
    std::string deviceId;  // "" when the board never answered
    std::string mac;       // as the board gave it ("24:0A:C4:1D:7E:50"); "" unknown
    std::string recipe;    // the recipe's fingerprint; "" when the pass ran without one
    std::string result;    // "done", "failed" or "stopped"
    std::string stage;     // where it ended: "done", or the stage it failed or stopped in
    std::string reason;
    // A compact JSON object of milliseconds per stage, in the order they ran:
    // {"flashing":41230,"restarting":2100,"identifying":300,"uploading":900,"registering":450}
    std::string durations = "{}";
    bool operator==(const PassRecord &) const = default;
};

// A pass as a JSON object: the members "recordedAt", "station", "operator", "port", "adapter",
// "deviceId", "mac", "recipe", "result", "stage", "reason" (texts) and "durations" (the
// object itself), in this order.
nlohmann::ordered_json passJson(const PassRecord &pass);
// The pass of such an object; none when it is no object or has no text "result". Other
// members that are absent or of another type are "" ("{}" for durations).
std::optional<PassRecord> passFromJson(const nlohmann::ordered_json &object);

// What the line knew of a board before this pass: its passes on record and the MAC held for
// its id.
struct EarlierPasses {
    int count = 0;                  // passes on record for the id, of every result
    std::string lastDoneAt;         // the last done pass (UTC text); "" when none was done
    std::string lastDoneStation;
    std::string lastDoneOperator;
    std::string heldMac;            // the MAC recorded for the id; "" when none is known
    bool operator==(const EarlierPasses &) const = default;
};

// The id is held for a board of another MAC (case and separators aside): this board must
// not be recorded over it.
bool isConflict(const EarlierPasses &earlier, std::string_view mac);

// The passes of device `id` among `passes` (any order), newest first; of passes at the same
// moment the later in `passes` first. A pass whose time cannot be read comes last.
std::vector<PassRecord> passesOfDevice(const std::vector<PassRecord> &passes, std::string_view id);

// What `passes` (any order) tell of device `id`: how many there are and the last done one.
// `heldMac` is the MAC of its newest done pass that gave one: a pass that failed may have been
// another board's under the same id, refused as a conflict.
EarlierPasses earlierPassesIn(const std::vector<PassRecord> &passes, std::string_view id);

// The words for a board met before: "rework: pass 3, last done 2026-12-10 on station B by Ana"
// (this pass's number; the day of the last done pass, where and by whom when known).
std::string reworkText(const EarlierPasses &earlier);
