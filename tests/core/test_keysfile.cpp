/*
 * Checks the reading of a keys file with its token, password and server, and the rule for which
 * server texts are accepted. readKeysFile refuses the whole file if it is not a JSON object, if
 * the token or password holds a control character, or if the server is unusable. Otherwise it
 * takes the three members in that order and stops at the first one that is missing or not a text.
 * A successful read can therefore leave members unset, and a refusal returns nothing but can give
 * a reason.
 */
#include "keysfile.h"

#include <gtest/gtest.h>

namespace {

// Unset and empty are different results: {} in a row means the member was not taken, "" that the
// file held an empty text.
struct Expected {
    std::optional<std::string> token, password, server;
};

} // namespace

TEST(KeysFile, TakesMembersInOrderUntilTheFirstBadOne)
{
    struct Case {
        const char *file;
        Expected expected;
    };
    // Without a usable password, the server "h" is not taken although it is valid by itself. A
    // null server counts as not being a text, empty texts are taken as they are, and the unknown
    // member "x" is passed over.
    const Case cases[] = {
        {R"({"token":"t1","password":"p1","server":"example.com:8443","x":1})", {"t1", "p1", "example.com:8443"}},
        {R"({"token":"t1","password":"p1","server":""})", {"t1", "p1", ""}},
        {R"({"token":"","password":"p1","server":"h"})", {"", "p1", "h"}},
        {R"({"token":"t1","server":"h"})", {"t1", {}, {}}},
        {R"({"token":"t1","password":7,"server":"h"})", {"t1", {}, {}}},
        {R"({"token":"t1","password":"p1"})", {"t1", "p1", {}}},
        {R"({"token":"t1","password":"p1","server":null})", {"t1", "p1", {}}},
        {R"({"password":"p1","server":"h"})", {{}, {}, {}}},
        {R"({})", {{}, {}, {}}},
    };
    for (const Case &c : cases) {
        // Adds the file's text to each failure in this block, since the comparisons carry no
        // message of their own.
        SCOPED_TRACE(c.file);
        const auto read = readKeysFile(c.file);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->token, c.expected.token);
        EXPECT_EQ(read->password, c.expected.password);
        EXPECT_EQ(read->server, c.expected.server);
    }
}

TEST(KeysFile, RefusesFilesThatAreNotAnObjectOrCarryUnsafeTexts)
{
    for (const char *file : {
             "", "[]", R"(["token"])", "\"t\"", "{\"token\":", "null",
             R"({"token":"t","password":"p","server":"https://evil.example"})",
             R"({"token":"t","password":"p","server":"host/path"})",
             R"({"token":"t\r\nX-Injected: 1","password":"p","server":""})",
             R"({"token":"t","password":"p\n","server":""})",
             "{\"token\":\"t\x7f\",\"password\":\"p\",\"server\":\"\"}",  // DEL is a control too
             R"({"token":"t","password":"p\u007f","server":""})",
         }) {
        EXPECT_FALSE(readKeysFile(file)) << file;
    }
}

// A refused file says why, so that the user can mend it.
TEST(KeysFile, RefusalSaysWhy)
{
    const std::pair<const char *, const char *> cases[] = {
        {"{\"token\":", "it is not JSON"},
        {"[]", "it holds a JSON array, not an object"},
        {R"({"token":"t","password":"p","server":"host/path"})", "its \"server\" is not a host name"},
        {R"({"token":"t\r\n","password":"p","server":""})", "its \"token\" holds a line break"},
    };
    for (const auto &[file, reason] : cases) {
        std::string refusal;
        EXPECT_FALSE(readKeysFile(file, &refusal)) << file;
        EXPECT_NE(refusal.find(reason), std::string::npos) << refusal;
    }
}

// The token and password are secrets: a refusal says where and what is wrong, never what the
// file holds, whether the parser or the header check finds the fault.
TEST(KeysFile, RefusalNeverQuotesTheFile)
{
    // The column counts bytes from 1: {"token":" takes 10 and SECRET-TOKEN-123 takes 16, so the
    // control character is at column 27. Control characters written as escapes pass the parser and
    // are refused afterwards, with the member's name in place of a column.
    const std::pair<std::string, const char *> cases[] = {
        {"{\"token\":\"SECRET-TOKEN-123\x01\",\"password\":\"p\",\"server\":\"\"}",
         "parse error at line 1, column 27: syntax error while parsing value - invalid string: control character U+0001"},
        {"{\"token\":\"t\",\"password\":\"SECRET-PASS\x1b[0m\",\"server\":\"\"}",
         "parse error at line 1, column 37: syntax error while parsing value - invalid string: control character U+001B"},
        {R"({"token":"SECRET-TOKEN\u0007","password":"p","server":""})",
         "its \"token\" holds a line break or another control character (U+0007)"},
        {R"({"token":"t","password":"SECRET-PASS\u007f","server":""})",
         "its \"password\" holds a line break or another control character (U+007F)"},
        {R"({"password":"SECRET-PASS\u0007","server":""})", // no token: the password is checked all the same
         "its \"password\" holds a line break or another control character (U+0007)"},
        {R"({"token":"t","password":"p","server":"SECRET@evil.example"})", "its \"server\" is not a host name"},
        {R"({"token":"t","password":"p","server":"SECRET"})", nullptr}, // a plain host: taken
    };
    for (const auto &[file, reason] : cases) {
        std::string refusal;
        const auto read = readKeysFile(file, &refusal);
        // A null reason marks a file that must be accepted. The loop has to move on here, because
        // find() below cannot take a null pointer.
        if (!reason) {
            EXPECT_TRUE(read) << refusal;
            continue;
        }
        EXPECT_FALSE(read) << file;
        EXPECT_EQ(refusal.find("SECRET"), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(reason), std::string::npos) << refusal;
    }
}

// A deep member followed by others overflowed the stack while the file was parsed.
TEST(KeysFile, DeeplyNestedFileIsRefused)
{
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    EXPECT_FALSE(readKeysFile(R"({"x":)" + deep + R"(,"token":"t","password":"p","server":""})"));
}

TEST(KeysFile, ServerTextIsAPlainHostWithOptionalPort)
{
    for (const char *good : {"", "api.example.com", "localhost", "my-host", "h:1", "h.example:65535",
                             "127.0.0.1", "10.0.0.254:8443", "[::1]", "[::1]:443", "[2001:db8::1]",
                             "[fe80:0:0:0:0:0:0:1]:80", "[::ffff:192.0.2.1]", "a1b2.c3",
                             "[1:2:3:4:5:6::8]", "[1:2:3:4:5:6:7::]", "[ABCD:EF01::9]", "[1:2:3:4:5:6:192.0.2.1]"}) {
        EXPECT_TRUE(isValidServerText(good)) << good;
    }
    for (const char *bad : {"https://h", "h/path", "h?x=1", "h#f", "user@h", "h x", " h", "h ", "h:",
                            "h:0", "h:65536", "h:123456", "h:-1", "h:+80", ":80", "h:80:81", "::1",
                            "[::1", "[::1]x", "[::1]:", "[1:2:3:4:5:6:7:8:9]", "[1::2::3]", "[::g]",
                            "[fe80::1%eth0]", "999.1.1.1", "1.2.3", "1.2.3.4.5", "01.2.3.4", "-h", "h-",
                            "a..b", "h.", ".h", "h_1", "h\\x", "h\n", "\xc5\xbe.example",
                            "exa%2Fmple", "[1:2:3:4::5:6:7:8]", "[12345::1]",
                            "[1:2:3:4:5:6:7:192.0.2.1]", "[::1:2:3:4:5:6:7:8]"}) {
        EXPECT_FALSE(isValidServerText(bad)) << bad;
    }
    // One label of a host name may have 63 characters, the limit in DNS; 64 is one too many.
    EXPECT_TRUE(isValidServerText(std::string(63, 'a') + ".com"));
    EXPECT_FALSE(isValidServerText(std::string(64, 'a') + ".com"));
}
