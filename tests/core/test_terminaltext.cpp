#include "terminaltext.h"

#include <gtest/gtest.h>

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
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                            // a surrogate
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"\xf0\x9f\x92\xa1 bulb", "\xf0\x9f\x92\xa1 bulb"},
        {"", ""},
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(terminalText(text), shown) << shown;
}

} // namespace
