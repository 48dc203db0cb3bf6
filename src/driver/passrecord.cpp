#include "passrecord.h"

#include "jsonparse.h"
#include "utctime.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

using Json = nlohmann::ordered_json;

std::string passText(const Json &object, const char *name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The hex digits of a MAC in upper case: "24:0a:c4-1D" and "240AC41D" are the same board.
std::string macDigits(std::string_view mac)
{
    std::string digits;
    for (const char c : mac)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digits;
}

// Newest first is by the moment of the pass; a time that cannot be read counts as the oldest,
// and of equal times the pass later in the list is the newer (records are appended).
bool newerOrSame(const PassRecord &pass, const PassRecord *than)
{
    return !than || utcSeconds(pass.recordedAt).value_or(INT64_MIN) >= utcSeconds(than->recordedAt).value_or(INT64_MIN);
}

} // namespace

nlohmann::ordered_json passJson(const PassRecord &pass)
{
    Json object = Json::object();
    object["recordedAt"] = pass.recordedAt;
    object["station"] = pass.station;
    object["operator"] = pass.operatorName;
    object["port"] = pass.port;
    object["adapter"] = pass.adapter;
    object["deviceId"] = pass.deviceId;
    object["mac"] = pass.mac;
    object["recipe"] = pass.recipe;
    object["result"] = pass.result;
    object["stage"] = pass.stage;
    object["reason"] = pass.reason;
    ParsedJson durations = parseJsonText(pass.durations);
    object["durations"] = durations.value.is_object() ? std::move(durations.value) : Json::object();
    return object;
}

std::optional<PassRecord> passFromJson(const nlohmann::ordered_json &object)
{
    if (!object.is_object() || !object.contains("result") || !object["result"].is_string())
        return std::nullopt;
    PassRecord pass;
    pass.recordedAt = passText(object, "recordedAt");
    pass.station = passText(object, "station");
    pass.operatorName = passText(object, "operator");
    pass.port = passText(object, "port");
    pass.adapter = passText(object, "adapter");
    pass.deviceId = passText(object, "deviceId");
    pass.mac = passText(object, "mac");
    pass.recipe = passText(object, "recipe");
    pass.result = passText(object, "result");
    pass.stage = passText(object, "stage");
    pass.reason = passText(object, "reason");
    const auto durations = object.find("durations");
    pass.durations = durations != object.end() && durations->is_object() ? durations->dump() : "{}";
    return pass;
}

bool isConflict(const EarlierPasses &earlier, std::string_view mac)
{
    const std::string held = macDigits(earlier.heldMac);
    const std::string board = macDigits(mac);
    return !held.empty() && !board.empty() && held != board;
}

std::vector<PassRecord> passesOfDevice(const std::vector<PassRecord> &passes, std::string_view id)
{
    std::vector<PassRecord> story;
    for (auto pass = passes.rbegin(); pass != passes.rend(); ++pass)
        if (pass->deviceId == id)
            story.push_back(*pass);
    // Reversed first, so that a stable sort keeps the later of equal times in front.
    std::stable_sort(story.begin(), story.end(), [](const PassRecord &a, const PassRecord &b) {
        return utcSeconds(a.recordedAt).value_or(INT64_MIN) > utcSeconds(b.recordedAt).value_or(INT64_MIN);
    });
    return story;
}

EarlierPasses earlierPassesIn(const std::vector<PassRecord> &passes, std::string_view id)
{
    EarlierPasses earlier;
    // A board that never gave an id cannot be told from another.
    if (id.empty())
        return earlier;
    const PassRecord *lastDone = nullptr;
    const PassRecord *lastWithMac = nullptr;
    for (const PassRecord &pass : passes) {
        if (pass.deviceId != id)
            continue;
        ++earlier.count;
        if (pass.result == "done" && newerOrSame(pass, lastDone))
            lastDone = &pass;
        if (pass.result == "done" && !pass.mac.empty() && newerOrSame(pass, lastWithMac))
            lastWithMac = &pass;
    }
    if (lastDone) {
        earlier.lastDoneAt = lastDone->recordedAt;
        earlier.lastDoneStation = lastDone->station;
        earlier.lastDoneOperator = lastDone->operatorName;
    }
    if (lastWithMac)
        earlier.heldMac = lastWithMac->mac;
    return earlier;
}

std::string reworkText(const EarlierPasses &earlier)
{
    std::string text = "rework: pass " + std::to_string(earlier.count + 1);
    if (earlier.lastDoneAt.empty())
        return text + ", never done";
    // The day alone: the hour of a pass days ago tells the operator nothing.
    text += ", last done " + earlier.lastDoneAt.substr(0, 10);
    if (!earlier.lastDoneStation.empty())
        text += " on station " + earlier.lastDoneStation;
    if (!earlier.lastDoneOperator.empty())
        text += " by " + earlier.lastDoneOperator;
    return text;
}
