#include "jsonparse.h"

namespace {

// "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while
// parsing value - invalid string: ...; last read: '"SECRET..." -> the position and the kind
// of fault. The parser quotes the text it last read, which may be a token or password from
// a keys file: that tail never reaches a message.
std::string parseErrorReason(const std::string &what)
{
    const auto close = what.find("] ");
    std::string reason = close == std::string::npos ? what : what.substr(close + 2);
    const auto quoted = reason.find("; last read: ");
    if (quoted != std::string::npos)
        reason.erase(quoted);
    return reason;
}

} // namespace

ParsedJson parseJsonText(std::string_view text)
{
    using Json = nlohmann::ordered_json;
    ParsedJson parsed;
    // The parser keeps its own stack, but growing an object copies its members, so the
    // containers beyond the limit are dropped as they start and never built at all.
    const auto watchDepth = [&parsed](int depth, Json::parse_event_t event, Json &) {
        // `depth` counts the containers around the one that starts here.
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= maxJsonNesting) {
            parsed.tooDeep = true;
            return false;
        }
        return true;
    };
    try {
        parsed.value = Json::parse(text.begin(), text.end(), watchDepth);
    } catch (const Json::exception &e) {
        parsed.error = parseErrorReason(e.what());
        parsed.value = Json(Json::value_t::discarded);
        return parsed;
    }
    if (parsed.tooDeep) {
        parsed.error = "nested deeper than " + std::to_string(maxJsonNesting) + " levels";
        parsed.value = Json(Json::value_t::discarded);
    }
    return parsed;
}
