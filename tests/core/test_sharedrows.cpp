/*
 * Checks the texts made from shared records: a JSON outbox, CSV lines with a station column, and
 * two kinds of search pattern. The outbox tests go from records through outboxText to readOutbox
 * and compare whole records, so a member lost or changed on either side shows. Hand-written lists
 * then show what reading drops and what it refuses. The CSV and pattern tests compare exact text.
 */
#include "sharedrows.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedOutbox, KeepsEveryTextThroughTheFile)
{
    const std::vector<SharedRecord> records{
            {"7", "6d6163", "ab12", "2026-03-01T14:05:09Z", "bench 1", R"(["0201120d00c800"])", R"({"type":"x"})"},
            {"a'b\";DROP TABLE devices;--", "", "", "", "Ståtion \"2\"\n", "", "line\r\nbreak\\"},
    };
    const std::string text = outboxText(records);
    // rfind with position 0 matches only at the very start, so this fixes the member order from id
    // to config.
    EXPECT_EQ(text.rfind(R"([{"id":"7","mac":"6d6163","hash":"ab12","uploaded":"2026-03-01T14:05:09Z","station":"bench 1","config":)", 0), 0u)
            << text;
    const auto back = readOutbox(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, records);
    EXPECT_EQ(outboxText({}), "[]");
}

TEST(SharedOutbox, ReadsWhatCanBeSentAndRefusesWhatIsNoList)
{
    struct Case {
        const char *what;
        std::string text;
        // No value means the text is refused as a whole; 0 means a list was read but holds no
        // record.
        std::optional<std::size_t> records;
    };
    const Case cases[] = {
            {"empty list", "[]", 0},
            {"not JSON", "[{\"id\":", std::nullopt},
            {"an object, not a list", R"({"id":"7"})", std::nullopt},
            {"nothing", "", std::nullopt},
            {"no id or an id that is no text is dropped", R"([{"mac":"m"},{"id":7},{"id":"8"},3])", 1},
            {"missing members are empty", R"([{"id":"8","hash":5}])", 1},
    };
    for (const Case &c : cases) {
        const auto records = readOutbox(c.text);
        ASSERT_EQ(records.has_value(), c.records.has_value()) << c.what;
        if (records) {
            EXPECT_EQ(records->size(), *c.records) << c.what;
        }
    }
    const auto partial = readOutbox(R"([{"id":"8","hash":5}])");
    EXPECT_EQ(partial->front().id, "8");
    EXPECT_EQ(partial->front().hash, "");
}

// A pass waits in the same outbox as the devices: an object of its own that a program knowing
// no passes drops (it has no "id"), never takes for a device.
TEST(SharedOutbox, KeepsPassesBesideDevices)
{
    // The members are filled by position and PassRecord has the result before the stage: this pass
    // failed while uploading.
    PassRecord pass{"2026-12-10T14:05:09Z", "B", "Ana \"A\"", "/dev/ttyUSB0", "10c4:ea60", "4711",
                    "24:0A:C4:1D:7E:50", "3f9a0c12de45", "failed", "uploading", "no answer",
                    R"({"flashing":41230,"restarting":2100})"};
    SharedRecord passRecord;
    passRecord.pass = pass;
    const std::vector<SharedRecord> records{{"7", "6d", "ab", "2026-03-01T14:05:09Z", "B", "[]", "{}", {}}, passRecord};
    const std::string text = outboxText(records);
    EXPECT_NE(text.find(R"({"pass":{"recordedAt":"2026-12-10T14:05:09Z","station":"B","operator":"Ana \"A\"",)"),
              std::string::npos)
            << text;
    // Durations are held as text but written as a nested object, not as a quoted string. The three
    // closing braces end the durations, the pass and the record.
    EXPECT_NE(text.find(R"("durations":{"flashing":41230,"restarting":2100}}})"), std::string::npos) << text;
    const auto back = readOutbox(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, records);

    // A pass without a result could never be recorded; durations that are no object read as none.
    const auto odd = readOutbox(R"([{"pass":{"deviceId":"1"}},{"pass":{"result":"done","durations":[1]}},{"pass":7}])");
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->size(), 1u);
    EXPECT_EQ(odd->front().pass->result, "done");
    EXPECT_EQ(odd->front().pass->durations, "{}");
}

TEST(SharedCsv, AddsTheStationQuotedAndNeutralisedLikeTheOtherFields)
{
    EXPECT_EQ(sharedCsvHeader(), "id,mac,hash,uploaded,station\r\n");
    const RegistryEntry entry{"=1+2", "ab", "m,1", "2026-03-01T14:05:09Z"};
    // The entry holds the hash before the MAC and the line has them the other way round: "ab" is
    // the hash, "m,1" the MAC, quoted for its comma.
    EXPECT_EQ(sharedCsvLine(entry, "bench \"A\""), "'=1+2,\"m,1\",ab,2026-03-01T14:05:09Z,\"bench \"\"A\"\"\"\r\n");
    EXPECT_EQ(sharedCsvLine(entry, "-x"), "'=1+2,\"m,1\",ab,2026-03-01T14:05:09Z,'-x\r\n");
}

TEST(SharedSearch, PatternMatchesTheTextItselfAnywhere)
{
    struct Case {
        std::string search, pattern;
    };
    // A backslash goes before %, _ and the backslash itself, so "50%" asks for a real percent
    // sign; the bare % at both ends allow other text around it.
    const Case cases[] = {
            {"", "%%"},
            {"AB:12", "%AB:12%"},
            {"50%", "%50\\%%"},
            {"a_b", "%a\\_b%"},
            {"c:\\x", "%c:\\\\x%"},
            {"'; DROP", "%'; DROP%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(containsPattern(c.search), c.pattern) << c.search;
}

// A MAC typed as the history shows it is looked for in the MAC part of the key's hex, whole
// bytes only.
TEST(SharedSearch, KeyTextPatternFindsTheTextInTheHexKeyWhateverItsCase)
{
    // The groups step over two hex digits at a time, so the 2d inside 12d3 is not taken for a
    // dash. The first group runs up to the first dash (2d), and the second cannot cross another.
    // Then 6 is 36, d or D is 64 or 44, and the colon is 3a.
    EXPECT_EQ(keyTextPattern("6d:"), "^((?!2d)..)*2d((?!2d)..)*36(64|44)3a");
    EXPECT_EQ(keyTextPattern("'%"), "^((?!2d)..)*2d((?!2d)..)*2725");
}

} // namespace
