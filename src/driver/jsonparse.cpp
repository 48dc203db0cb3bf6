#include "jsonparse.h"

#include <algorithm>
#include <cstddef>

namespace {

using Json = nlohmann::ordered_json;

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

// Reads the text once without building anything: it notes how deeply the containers nest
// and the parser's reason when the text is not JSON. A parse callback would do the depth
// watch while building, but the library then searches each finished object's parent for
// values to drop, which grows with the square of the number of objects in a list.
class NestingScan : public nlohmann::json_sax<Json>
{
public:
    int deepest = 0;
    std::string error;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t &) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) override
    {
        error = parseErrorReason(e.what());
        return false;
    }

private:
    int m_depth = 0;

    bool open()
    {
        deepest = std::max(deepest, ++m_depth);
        return true;
    }
    bool close()
    {
        --m_depth;
        return true;
    }
};

} // namespace

ParsedJson parseJsonText(std::string_view text)
{
    ParsedJson parsed;
    parsed.value = Json(Json::value_t::discarded);
    // The scan keeps its own stack, so a text a million levels deep costs it nothing; the
    // value is built only from text that nests no deeper than the limit.
    NestingScan scan;
    const bool isJson = Json::sax_parse(text.begin(), text.end(), &scan);
    // Text that is not JSON says so, also when it went too deep before it broke off.
    parsed.tooDeep = scan.deepest > maxJsonNesting;
    if (!isJson) {
        parsed.error = scan.error.empty() ? std::string("parse error") : scan.error;
        return parsed;
    }
    if (parsed.tooDeep) {
        parsed.error = "nested deeper than " + std::to_string(maxJsonNesting) + " levels";
        return parsed;
    }
    parsed.value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.value.is_discarded())
        parsed.error = "parse error";
    return parsed;
}
