/*
 * Checks parseJsonText, which reads JSON text under a nesting limit and reports faults without
 * repeating the text. Its result has three parts that the tests read together: value is discarded
 * when the text is refused, tooDeep tells whether the nesting passed the limit, and error holds
 * the message. A text can be both too deep and malformed, and then the message is about the parse
 * error.
 */
#include "jsonparse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts inside within depth pairs of brackets. A plain value there adds no level, while an object
// or array adds its own.
std::string nestedArrays(std::size_t depth, const std::string &inside = "")
{
    return std::string(depth, '[') + inside + std::string(depth, ']');
}

TEST(JsonParse, RefusesTextNestedDeeperThanTheLimit)
{
    const std::size_t limit = maxJsonNesting;
    const std::string deep = nestedArrays(1'000'000);
    struct Case {
        const char *what;
        std::string text;
        bool parses;
        bool tooDeep;
        std::string errorStart;
    };
    // Arrays and objects share one count: 64 brackets around "x" pass, but 64 around {"a":1} make
    // 65 levels and are refused. The unfinished row sets tooDeep as well, yet its message is a
    // parse error because the text ends before it closes.
    const Case cases[] = {
        {"flat object", R"({"a":"b","c":[1,2]})", true, false, ""},
        {"arrays at the limit", nestedArrays(limit), true, false, ""},
        {"a value inside arrays at the limit", nestedArrays(limit, "\"x\""), true, false, ""},
        {"one array too many", nestedArrays(limit + 1), false, true, "nested deeper than 64 levels"},
        {"objects count as well", std::string(limit, '[') + R"({"a":1})" + std::string(limit, ']'), false, true,
         "nested deeper than 64 levels"},
        // Deep enough to overflow the stack when built, copied or written out.
        {"a million levels", deep, false, true, "nested deeper than 64 levels"},
        // Growing an object copies its members: the deep value must never be built.
        {"a deep member before others", R"({"a":)" + deep + R"(,"b":1,"c":2,"d":3,"e":4})", false, true,
         "nested deeper than 64 levels"},
        {"a deep unfinished text", std::string(1'000'000, '['), false, true, "parse error"},
        {"not JSON", "{[", false, false, "parse error at line 1, column 2"},
        {"empty text", "", false, false, "parse error"},
        {"text after the value", "{} x", false, false, "parse error"},
    };
    for (const Case &c : cases) {
        const ParsedJson parsed = parseJsonText(c.text);
        EXPECT_EQ(!parsed.value.is_discarded(), c.parses) << c.what;
        EXPECT_EQ(parsed.tooDeep, c.tooDeep) << c.what;
        // An empty errorStart matches any message, so for accepted texts this line checks nothing
        // about error.
        EXPECT_EQ(parsed.error.substr(0, c.errorStart.size()), c.errorStart) << c.what << ": " << parsed.error;
        // Only accepted texts go to the library's own parser for comparison. It has no such limit,
        // so a million levels there could exhaust the stack.
        if (c.parses) {
            EXPECT_EQ(parsed.value, nlohmann::ordered_json::parse(c.text)) << c.what;
        }
    }
}

// The parser's own message ends with the text it last read; a keys file's token or password
// would be shown to whoever reads the message.
TEST(JsonParse, ErrorGivesThePlaceAndKindButNoPieceOfTheText)
{
    struct Case {
        const char *what;
        std::string text;
        std::string kind;
    };
    // SECRET-1 stands right before the fault or is part of it, so a message that repeats what was
    // just read would show it. kind is the part of the message that has to remain.
    const Case cases[] = {
        {"a control character in a text", "{\"token\":\"SECRET-1\x01\"}", "control character U+0001"},
        {"an escape in a text", "{\"token\":\"SECRET-1\x1b[2J\"}", "control character U+001B"},
        {"a text that never ends", "{\"token\":\"SECRET-1", "missing closing quote"},
        {"an unknown escape", R"({"token":"SECRET-1\q"})", "forbidden character after backslash"},
        {"bytes that are not UTF-8", "{\"token\":\"SECRET-1\xff\"}", "ill-formed UTF-8 byte"},
        {"a bare word", "{\"token\":SECRET-1}", "invalid literal"},
        {"a half number", "{\"token\":-SECRET-1}", "invalid number"},
    };
    for (const Case &c : cases) {
        const ParsedJson parsed = parseJsonText(c.text);
        EXPECT_TRUE(parsed.value.is_discarded()) << c.what;
        // Each text is a single line, so the line number is 1; the column varies and is left open.
        EXPECT_EQ(parsed.error.rfind("parse error at line 1, column ", 0), 0u) << c.what << ": " << parsed.error;
        EXPECT_NE(parsed.error.find(c.kind), std::string::npos) << c.what << ": " << parsed.error;
        EXPECT_EQ(parsed.error.find("SECRET"), std::string::npos) << c.what << ": " << parsed.error;
        EXPECT_EQ(parsed.error.find("last read"), std::string::npos) << c.what << ": " << parsed.error;
    }
}

TEST(JsonParse, KeepsMemberOrder)
{
    // The library's default object type sorts members by name and would put "a" first; the ordered
    // type keeps "z" in front.
    EXPECT_EQ(parseJsonText(R"({"z":1,"a":2})").value.dump(), R"({"z":1,"a":2})");
}

} // namespace
