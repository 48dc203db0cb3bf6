#include "passrecord.h"

#include <nlohmann/json.hpp>

#include <cctype>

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
    Json durations = Json::parse(pass.durations, nullptr, false);
    object["durations"] = durations.is_object() ? std::move(durations) : Json::object();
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

// PLACEHOLDER: replace with the real count and words.
EarlierPasses earlierPassesIn(const std::vector<PassRecord> &, std::string_view)
{
    return {};
}

std::string reworkText(const EarlierPasses &)
{
    return {};
}
