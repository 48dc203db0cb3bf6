#include "terminaltext.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(TerminalText, ControlCharactersBecomeVisibleEscapes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"1937840", "1937840"},
        {"24:0A:C4:1D:7E:50", "24:0A:C4:1D:7E:50"},
        {"Salle ضوء \\ é", "Salle ضوء \\ é"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},                   // a new window title
        {"one\ntwo\rthree\tfour", "one\\x0atwo\\x0dthree\\x09four"},   // a faked line of its own
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"\xc2\x9b" "2J", "\\u009b2J"},                                 // the one-character CSI
        {"abc\xe2\x80\xae" "fdp.exe", "abc\\u202efdp.exe"},             // right-to-left override
        {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
        {"\x9b" "2J", "\\x9b2J"},                                       // not UTF-8: a C1 byte as such
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc0\xaf", "\\xc0\\xaf"},                                     // an overlong "/"
        {"\xe0\x82\x9b" "2J", "\\xe0\\x82\\x9b2J"},                       // an overlong CSI in three bytes
        {"\xc3\xc3\xa9", "\\xc3\xc3\xa9"},                                 // a lead byte, then a whole "é"
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                            // a surrogate
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"\xf0\x9f\x92\xa1 bulb", "\xf0\x9f\x92\xa1 bulb"},
        {"", ""},
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(terminalText(text), shown) << shown;
}

// JSON on a terminal: the code points a terminal acts on become JSON escapes, and the text
// still reads back as the same value; everything else, the writer's own escapes included,
// passes unchanged.
TEST(TerminalText, JsonKeepsItsValueAndLosesItsControls)
{
    const std::pair<std::string, std::string> cases[] = {
        {R"({"id":"a)" "\xc2\x85" R"(b"})", R"({"id":"a\u0085b"})"},                       // NEL, a C1 line break
        {"\"abc\xe2\x80\xae" "fdp.exe\"", R"("abc\u202efdp.exe")"},                  // right-to-left override
        {"\"\xe2\x80\x8f\xd8\x9c\xe2\x81\xa8\"", R"("\u200f\u061c\u2068")"},         // marks and an isolate
        {R"({"mac":"a\u001bb\n\\","n":[1,true]})", R"({"mac":"a\u001bb\n\\","n":[1,true]})"},
        {"\"Salle \xd8\xb6\xd9\x88\xd8\xa1 \xc3\xa9 \xf0\x9f\x92\xa1\"", "\"Salle \xd8\xb6\xd9\x88\xd8\xa1 \xc3\xa9 \xf0\x9f\x92\xa1\""},
        {"\"\xff\"", R"("\ufffd")"},                                                     // not UTF-8
        {"\"del\x7f\"", R"("del\u007f")"},
        {"", ""},
    };
    for (const auto &[json, shown] : cases)
        EXPECT_EQ(terminalJson(json), shown) << shown;

    const std::string hostile = "\x1b]0;x\x07\x7f \xc2\x9b" "2J \xe2\x80\xae" "exe \xe2\x81\xa6\xc3\xa9\xe2\x81\xa9";
    const nlohmann::ordered_json value{{"id", hostile}, {"list", {hostile, 7}}};
    const std::string shown = terminalJson(value.dump(2));
    EXPECT_EQ(nlohmann::ordered_json::parse(shown), value);
    for (const char *raw : {"\x1b", "\x7f", "\xc2\x9b", "\xe2\x80\xae", "\xe2\x81\xa6"})
        EXPECT_EQ(shown.find(raw), std::string::npos) << shown;
}

} // namespace
