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

// Builds the value in one pass while it watches how deeply the containers nest. Past the
// limit it stops building and only reads on, so that text which is not JSON still says so.
// (A parse callback would watch the depth too, but the library then searches each finished
// object's parent for values to drop, which grows with the square of the objects in a list.)
class DepthWatchingBuilder : public nlohmann::json_sax<Json>
{
public:
    explicit DepthWatchingBuilder(Json &result) : m_dom(result, false) {}

    bool tooDeep = false;
    std::string error;

    bool null() override { return tooDeep || m_dom.null(); }
    bool boolean(bool value) override { return tooDeep || m_dom.boolean(value); }
    bool number_integer(number_integer_t value) override { return tooDeep || m_dom.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) override { return tooDeep || m_dom.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t &text) override
    {
        return tooDeep || m_dom.number_float(value, text);
    }
    bool string(string_t &value) override { return tooDeep || m_dom.string(value); }
    bool binary(binary_t &value) override { return tooDeep || m_dom.binary(value); }
    bool start_object(std::size_t size) override { return open() || m_dom.start_object(size); }
    bool key(string_t &value) override { return tooDeep || m_dom.key(value); }
    bool end_object() override { return close() || m_dom.end_object(); }
    bool start_array(std::size_t size) override { return open() || m_dom.start_array(size); }
    bool end_array() override { return close() || m_dom.end_array(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) override
    {
        error = parseErrorReason(e.what());
        return false;
    }

private:
    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    int m_depth = 0;

    // True once the text nests too deeply: nothing more is built.
    bool open()
    {
        if (++m_depth > maxJsonNesting)
            tooDeep = true;
        return tooDeep;
    }
    bool close()
    {
        --m_depth;
        return tooDeep;
    }
};

} // namespace

ParsedJson parseJsonText(std::string_view text)
{
    ParsedJson parsed;
    // The parser keeps its own stack, so a text a million levels deep costs nothing beyond
    // the limit: only what nests no deeper is built.
    Json built;
    DepthWatchingBuilder builder(built);
    const bool isJson = Json::sax_parse(text.begin(), text.end(), &builder);
    parsed.tooDeep = builder.tooDeep;
    parsed.value = Json(Json::value_t::discarded);
    // Text that is not JSON says so, also when it went too deep before it broke off.
    if (!isJson) {
        parsed.error = builder.error.empty() ? std::string("parse error") : builder.error;
        return parsed;
    }
    if (parsed.tooDeep) {
        parsed.error = "nested deeper than " + std::to_string(maxJsonNesting) + " levels";
        return parsed;
    }
    parsed.value = std::move(built);
    return parsed;
}

std::string notJsonReason(const ParsedJson &parsed)
{
    const std::string shown = parsed.error.substr(0, parsed.error.find("; last read"));
    return "it is not JSON (" + (shown.empty() ? std::string("empty") : shown) + ")";
}
