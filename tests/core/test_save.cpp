#include "save.h"

#include "protocol.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceRegistry, RecordsAndUpdatesById)
{
    struct Case {
        const char *what;
        std::string oldText;
        std::string id;
        std::string expected;
        bool unreadable;
    };
    const Case cases[] = {
        {"first record creates the list", "", "7", R"([{"id":"7","hash":"h2","mac":"m2"}])", false},
        {"same id: only the hash changes", R"([{"id":"7","hash":"h1","mac":"m1"}])", "7",
         R"([{"id":"7","hash":"h2","mac":"m1"}])", false},
        {"other id is appended", R"([{"id":"7","hash":"h1","mac":"m1"}])", "8",
         R"([{"id":"7","hash":"h1","mac":"m1"},{"id":"8","hash":"h2","mac":"m2"}])", false},
        {"first of two matches, other members kept", R"([{"mac":"a","id":"7","x":1},{"id":"7","hash":"b"}])", "7",
         R"([{"mac":"a","id":"7","x":1,"hash":"h2"},{"id":"7","hash":"b"}])", false},
        {"numeric id is not the text id", R"([{"id":7,"hash":"h1"}])", "7",
         R"([{"id":7,"hash":"h1"},{"id":"7","hash":"h2","mac":"m2"}])", false},
        {"an object instead of a list", R"({"id":"7"})", "7", R"([{"id":"7","hash":"h2","mac":"m2"}])", true},
        {"not JSON", "{[", "7", R"([{"id":"7","hash":"h2","mac":"m2"}])", true},
        {"empty list", "[]", "9", R"([{"id":"9","hash":"h2","mac":"m2"}])", false},
        {"pretty-printed list", "[\n  {\"id\": \"7\", \"hash\": \"h1\", \"mac\": \"m1\"}\n]\n", "7",
         R"([{"id":"7","hash":"h2","mac":"m1"}])", false},
        // As the program writes it: the same answers as the full rewrite.
        {"compact, same id twice: the first gets the hash", R"([{"id":"7","hash":"a","mac":"m"},{"id":"7","hash":"b","mac":"n"}])",
         "7", R"([{"id":"7","hash":"h2","mac":"m"},{"id":"7","hash":"b","mac":"n"}])", false},
        {"\\/ in a member is written as /", R"([{"id":"1","hash":"a","mac":"x\/y"},{"id":"7","hash":"b","mac":"m"}])",
         "7", R"([{"id":"1","hash":"a","mac":"x/y"},{"id":"7","hash":"h2","mac":"m"}])", false},
        {"\\/ in the id is the same id", R"([{"id":"a\/b","hash":"h1","mac":"m1"}])", "a/b",
         R"([{"id":"a/b","hash":"h2","mac":"m1"}])", false},
    };
    for (const Case &c : cases) {
        const RegistryUpdate update = updateDeviceRegistry(c.oldText, c.id, "h2", "m2");
        ASSERT_TRUE(update.text) << c.what;
        EXPECT_EQ(*update.text, c.expected) << c.what;
        EXPECT_EQ(update.oldTextUnreadable, c.unreadable) << c.what;
    }
}

TEST(DeviceRegistry, ElementThatIsNotAnObjectLeavesTheFileAlone)
{
    const RegistryUpdate update = updateDeviceRegistry(R"([{"id":"7"},"x"])", "8", "h", "m");
    EXPECT_FALSE(update.text);
    EXPECT_FALSE(update.oldTextUnreadable);
}

// A registry nested a million levels deep used to overflow the stack when the list was
// written out again; it now counts as unreadable, so the caller keeps it aside.
TEST(DeviceRegistry, DeeplyNestedFileIsUnreadable)
{
    const std::size_t depth = 1'000'000;
    const std::string old = R"([{"id":"7","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}]";
    const RegistryUpdate update = updateDeviceRegistry(old, "7", "h", "m");
    ASSERT_TRUE(update.text);
    EXPECT_EQ(*update.text, R"([{"id":"7","hash":"h","mac":"m"}])");
    EXPECT_TRUE(update.oldTextUnreadable);
}

// The time of the upload follows the members an entry has; an older entry gains it, a newer
// one has it replaced. Texts the program writes are spliced, the others parsed; both give the
// text the full parse would write.
TEST(DeviceRegistry, RecordsTheUploadTime)
{
    struct Case {
        const char *what;
        std::string oldText;
        std::string id;
        std::string expected;
    };
    const std::string t = "2026-03-01T14:05:09Z";
    const Case cases[] = {
        {"new entry", "", "7", R"([{"id":"7","hash":"h2","mac":"m2","uploaded":"T"}])"},
        {"appended to a list", R"([{"id":"1","hash":"a","mac":"b"}])", "7",
         R"([{"id":"1","hash":"a","mac":"b"},{"id":"7","hash":"h2","mac":"m2","uploaded":"T"}])"},
        {"older entry gains it last", R"([{"id":"7","hash":"h1","mac":"m1"},{"id":"8","hash":"x","mac":"y"}])", "7",
         R"([{"id":"7","hash":"h2","mac":"m1","uploaded":"T"},{"id":"8","hash":"x","mac":"y"}])"},
        {"time replaced in place", R"([{"id":"7","hash":"h1","mac":"m1","uploaded":"old","z":"q"}])", "7",
         R"([{"id":"7","hash":"h2","mac":"m1","uploaded":"T","z":"q"}])"},
        {"no hash member", R"([{"id":"7"}])", "7", R"([{"id":"7","hash":"h2","uploaded":"T"}])"},
        {"escaped text elsewhere", R"([{"id":"1","name":"a\"b\\c\n"},{"id":"7"}])", "7",
         R"([{"id":"1","name":"a\"b\\c\n"},{"id":"7","hash":"h2","uploaded":"T"}])"},
        {"UTF-8 kept", "[{\"id\":\"7\",\"mac\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}]", "8",
         "[{\"id\":\"7\",\"mac\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"},"
         R"({"id":"8","hash":"h2","mac":"m2","uploaded":"T"}])"},
        // Left to the full parse:
        {"white space", "[ {\"id\":\"7\"} ]", "7", R"([{"id":"7","hash":"h2","uploaded":"T"}])"},
        {"\\u escape in the id", R"([{"id":"\u0037","hash":"h1"}])", "7", R"([{"id":"7","hash":"h2","uploaded":"T"}])"},
        {"numbers and literals", R"([{"id":"7","n":1.50,"b":true}])", "7",
         R"([{"id":"7","n":1.5,"b":true,"hash":"h2","uploaded":"T"}])"},
        {"nested value", R"([{"id":"7","x":{"a":[1]}}])", "8",
         R"([{"id":"7","x":{"a":[1]}},{"id":"8","hash":"h2","mac":"m2","uploaded":"T"}])"},
    };
    for (const Case &c : cases) {
        const RegistryUpdate update = updateDeviceRegistry(c.oldText, c.id, "h2", "m2", "T");
        ASSERT_TRUE(update.text) << c.what;
        EXPECT_EQ(*update.text, c.expected) << c.what;
        EXPECT_FALSE(update.oldTextUnreadable) << c.what;
    }
    EXPECT_EQ(*updateDeviceRegistry("", "7", "h", "m", t).text, R"([{"id":"7","hash":"h","mac":"m","uploaded":")" + t + R"("}])");
}

// Text that is not JSON is never taken for a list, however close to the program's form it is.
TEST(DeviceRegistry, BrokenTextIsUnreadable)
{
    const std::string broken[] = {
        R"([{"id":"7"})",          R"([{"id":"7"},])",       R"([{"id":"7"}]x)",
        R"([{"id":"7",}])",        R"([{"id" "7"}])",        R"([{"id":"7})",
        "[{\"id\":\"\xff\"}]",   "[{\"id\":\"\xc0\xaf\"}]", "[{\"id\":\"\xed\xa0\x80\"}]",
        "[{\"id\":\"a\x01\"}]",  R"([{"id":"\q"}])",       "[{\"id\":\"\xe2\x82\"}]",
    };
    for (const std::string &text : broken) {
        const RegistryUpdate update = updateDeviceRegistry(text, "7", "h", "m", "T");
        ASSERT_TRUE(update.text) << text;
        EXPECT_TRUE(update.oldTextUnreadable) << text;
        EXPECT_EQ(*update.text, R"([{"id":"7","hash":"h","mac":"m","uploaded":"T"}])") << text;
    }
}

// Long texts are checked several bytes at a time: a byte that needs a look is caught at
// every place in such a run, and one that is fine there keeps the text as it is.
TEST(DeviceRegistry, EveryByteOfALongTextIsChecked)
{
    for (std::size_t at = 0; at <= 17; ++at) {
        const auto registryWith = [at](const std::string &inner) {
            return R"([{"id":"7","hash":")" + std::string(at, 'a') + inner + std::string(17 - at, 'a') + R"("}])";
        };
        for (const std::string bad : {"\xff", "\x01", "\x7f\x80", "\""}) {
            const RegistryUpdate update = updateDeviceRegistry(registryWith(bad), "8", "h", "m");
            EXPECT_TRUE(update.oldTextUnreadable) << at << " " << registryWith(bad);
        }
        for (const std::string fine : {"\xc3\xa9", "\\\"", "\x7f"}) {
            const std::string text = registryWith(fine);
            const RegistryUpdate update = updateDeviceRegistry(text, "8", "h", "m");
            ASSERT_TRUE(update.text);
            EXPECT_FALSE(update.oldTextUnreadable) << at << " " << text;
            EXPECT_EQ(*update.text, text.substr(0, text.size() - 1) + R"(,{"id":"8","hash":"h","mac":"m"}])") << at;
        }
    }
}

// An entry with a member named twice is not this program's form: the full parse merges it,
// and recording the same device again then changes nothing.
TEST(DeviceRegistry, RepeatedMemberIsMergedOnce)
{
    const std::string hash("h\0", 2); // written as \u0000, which the splice leaves to the full parse
    const RegistryUpdate first = updateDeviceRegistry(R"([{"id":"7","mac":"a","mac":"b"}])", "8", hash, "m");
    ASSERT_TRUE(first.text);
    EXPECT_EQ(*first.text, R"([{"id":"7","mac":"b"},{"id":"8","hash":"h\u0000","mac":"m"}])");
    EXPECT_EQ(updateDeviceRegistry(*first.text, "8", hash, "m").text, first.text);
}

// A production line's registry: a new device is appended after the last one and a known one
// is found among many, with every other byte as it was.
TEST(DeviceRegistry, LargeRegistryIsSplicedWholly)
{
    std::string text = "[";
    for (int i = 0; i < 50000; ++i)
        text += (i ? "," : "") + std::string(R"({"id":")") + std::to_string(i) + R"(","hash":")" + std::string(64, 'a')
                + R"(","mac":"6d")" + (i % 2 ? R"(,"uploaded":"T0")" : "") + "}";
    text += "]";
    const RegistryUpdate added = updateDeviceRegistry(text, "50000", "b", "m", "T");
    ASSERT_TRUE(added.text);
    EXPECT_EQ(*added.text, text.substr(0, text.size() - 1) + R"(,{"id":"50000","hash":"b","mac":"m","uploaded":"T"}])");
    const RegistryUpdate updated = updateDeviceRegistry(text, "49999", "b", "m", "T");
    ASSERT_TRUE(updated.text);
    const std::string before = R"({"id":"49999","hash":")" + std::string(64, 'a') + R"(","mac":"6d","uploaded":"T0"}])";
    ASSERT_EQ(text.substr(text.size() - before.size()), before);
    EXPECT_EQ(*updated.text, text.substr(0, text.size() - before.size())
                                 + R"({"id":"49999","hash":"b","mac":"6d","uploaded":"T"}])");
}

// A registry another tool wrote indented is spliced once its white space between tokens is
// dropped; the text is what the full parse writes, white space inside texts kept.
TEST(DeviceRegistry, IndentedRegistryGivesTheCompactText)
{
    struct Case {
        const char *what;
        std::string oldText;
        std::string expected;
        bool unreadable;
    };
    const Case cases[] = {
        {"indented, known id", "[\n  {\n    \"id\" : \"7\",\r\n\t\"hash\": \"h1\", \"mac\": \"m 1\"\n  }\n]\n",
         R"([{"id":"7","hash":"h2","mac":"m 1"}])", false},
        {"spaces inside texts and escapes kept", "[ {\"id\":\"1\",\"n\":\" a \\\" \\\\\" } ]",
         R"([{"id":"1","n":" a \" \\"},{"id":"7","hash":"h2","mac":"m2"}])", false},
        {"spaces after an escaped quote are the text's", "[ {\"id\":\"1\",\"n\":\"a\\\"  b\\\"  c\"} ]",
         R"([{"id":"1","n":"a\"  b\"  c"},{"id":"7","hash":"h2","mac":"m2"}])", false},
        {"spaced and another form: the full parse", "[ {\"id\":\"7\",\"n\": 1 } ]",
         R"([{"id":"7","n":1,"hash":"h2"}])", false},
        {"spaced numbers are not joined", "[ {\"id\":\"7\",\"n\": 1 2 } ]", R"([{"id":"7","hash":"h2","mac":"m2"}])",
         true},
        {"a text left open", "[ {\"id\":\"7\",\"n\": \"x } ]", R"([{"id":"7","hash":"h2","mac":"m2"}])", true},
        {"duplicate ids: the first wins", "[{\"id\":\"7\",\"hash\":\"a\"},\n{\"id\":\"7\",\"hash\":\"b\"}]",
         R"([{"id":"7","hash":"h2"},{"id":"7","hash":"b"}])", false},
    };
    for (const Case &c : cases) {
        const RegistryUpdate update = updateDeviceRegistry(c.oldText, "7", "h2", "m2");
        ASSERT_TRUE(update.text) << c.what;
        EXPECT_EQ(*update.text, c.expected) << c.what;
        EXPECT_EQ(update.oldTextUnreadable, c.unreadable) << c.what;
    }
}

TEST(DeviceRegistry, ReadsEntriesForTheHistory)
{
    const auto entries = readDeviceRegistry(R"([{"id":"7","hash":"h","mac":"m","uploaded":"T"},1,{"id":8,"mac":"x"}])");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].uploaded, "T");
    EXPECT_EQ((*entries)[1].id, "");
    EXPECT_EQ((*entries)[1].mac, "x");
    EXPECT_FALSE(readDeviceRegistry(R"({"id":"7"})"));
}

// What a lookup in the parsed tree gives: the last of repeated members, "" for one that is not
// text, nested lists and objects inside entries or between them passed over.
TEST(DeviceRegistry, HistoryReadsMembersAsTheTreeHasThem)
{
    const auto entries = readDeviceRegistry(
            R"([{"id":"1","id":"2","hash":{"id":"x"},"mac":"m"},[{"id":"9"}],{"x":[1,{"a":"b"}],"uploaded":"T","mac":["m"]},)"
            R"({"id":"3","mac":"m","mac":{"a":"b"},"hash":"h","hash":["h"]}])");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[2].id, "3");
    EXPECT_EQ((*entries)[2].mac, ""); // an object after the text: the object counts
    EXPECT_EQ((*entries)[2].hash, "");
    EXPECT_EQ((*entries)[0].id, "2");
    EXPECT_EQ((*entries)[0].hash, "");
    EXPECT_EQ((*entries)[0].mac, "m");
    EXPECT_EQ((*entries)[1].id, "");
    EXPECT_EQ((*entries)[1].uploaded, "T");
    EXPECT_EQ((*entries)[1].mac, "");
    for (const char *bad : {"", "7", "\"x\"", "[", "[{\"id\":\"1\"}] x", "[\"\xff\"]"})
        EXPECT_FALSE(readDeviceRegistry(bad)) << bad;
    std::string deep(100, '[');
    deep += std::string(100, ']');
    EXPECT_FALSE(readDeviceRegistry(deep));
    EXPECT_TRUE(readDeviceRegistry("[]"));
}

// The history shows the MAC inside the stored key, the text the drawer shows for the device;
// a key that carries none gives "".
TEST(DeviceRegistry, EntryMacIsTheOneTheKeyCarries)
{
    struct Case {
        std::string key, mac;
    };
    const Case cases[] = {
            {"313933373834302d32343a30413a43343a31443a37453a3530", "24:0A:C4:1D:7E:50"}, // 1937840-24:0A:C4:1D:7E:50
            {"422d6d61632d6d6f7265", "mac"},                                             // B-mac-more
            {"422d", ""},                                                                // B-
            {"6d3f01", ""},                                                              // no "-"
            {"ab:cd", ""},
            {"", ""},
    };
    for (const Case &c : cases) {
        const RegistryEntry entry{"7", "h", c.key, ""};
        EXPECT_EQ(registryEntryMac(entry), c.mac) << c.key;
        const std::optional<DeviceIdentity> drawn = decodeDeviceKey(c.key);
        EXPECT_EQ(registryEntryMac(entry), drawn ? drawn->macaddress : "") << c.key;
    }
}

TEST(DeviceRegistry, HistoryIsNewestFirstWithUntimedEntriesLast)
{
    std::vector<RegistryEntry> entries = {{"a", "", "", "2026-03-01T14:05:09Z"}, {"b", "", "", ""},
                                          {"c", "", "", "2026-03-02T08:00:00Z"}, {"d", "", "", ""},
                                          {"e", "", "", "2026-03-01T14:05:09Z"}};
    sortRegistryNewestFirst(entries);
    std::string order;
    for (const RegistryEntry &entry : entries)
        order += entry.id;
    EXPECT_EQ(order, "ceadb");
}

TEST(DeviceRegistry, CsvQuotesOnlyWhatNeedsIt)
{
    struct Case {
        RegistryEntry entry;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"1937840", "ab12", "6d3f", "2026-03-01T14:05:09Z"}, "1937840,6d3f,ab12,2026-03-01T14:05:09Z"},
        {{"a,b", "h", "m", ""}, "\"a,b\",m,h,"},
        {{"say \"hi\"", "", "", ""}, "\"say \"\"hi\"\"\",,,"},
        {{"two\nlines", "cr\r", "ضوء", ""}, "\"two\nlines\",ضوء,\"cr\r\","},
        // What a spreadsheet would run as a formula is made text with a leading quote.
        {{"=1+1", "+49", "-2", "@SUM(A1)"}, "'=1+1,'-2,'+49,'@SUM(A1)"},
        {{"=HYPERLINK(\"http://x\",\"y\")", "\tab", "\r=1", ""}, "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",\"'\r=1\",'\tab,"},
        {{"a=1", "1+1", "x-y", "me@host"}, "a=1,x-y,1+1,me@host"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(registryCsv({c.entry}), "id,mac,hash,uploaded\r\n" + c.line + "\r\n") << c.line;
    EXPECT_EQ(registryCsv({}), "id,mac,hash,uploaded\r\n");
}

} // namespace
