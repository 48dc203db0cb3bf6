#include "saveddata.h"

#include "itemsjson.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const ConfigItem relay{{"data", "0201050d00c800"}, {"name", "Switch"}, {"Icon", "71"},
                       {"Min", "0"},               {"Max", "100"},     {"Unit", "V"}};

SavedRecord sampleWork()
{
    SavedRecord work;
    work.data = {relay};
    work.name = "Lab \xc5\xbeica";   // "Lab žica": non-ASCII stays UTF-8
    work.icon = "7";
    work.companyname = "RIR Ivara";
    work.ctype = "ESP32";
    work.macaddress = "AA:BB";
    work.deviceid = "42";
    work.devicekey = "abcd";
    work.onlinemode = false;
    work.selectedBaudRate = "921600";
    work.hash = "ff";
    return work;
}

} // namespace

TEST(SavedData, WritesTheRecordByteExact)
{
    EXPECT_EQ(savedDataJson(sampleWork()),
              "{\"data\":[{\"data\":\"0201050d00c800\",\"name\":\"Switch\",\"Icon\":\"71\",\"Min\":\"0\","
              "\"Max\":\"100\",\"Unit\":\"V\"}],\"name\":\"Lab \xc5\xbeica\",\"icon\":\"7\","
              "\"companyname\":\"RIR Ivara\",\"ctype\":\"ESP32\",\"macaddress\":\"AA:BB\",\"deviceid\":\"42\","
              "\"devicekey\":\"abcd\",\"onlinemode\":false,\"selectedBaudRate\":\"921600\",\"hash\":\"ff\"}");
    EXPECT_EQ(savedDataJson(SavedRecord{}),
              "{\"data\":[],\"name\":\"\",\"icon\":\"\",\"companyname\":\"\",\"ctype\":\"\",\"macaddress\":\"\","
              "\"deviceid\":\"\",\"devicekey\":\"\",\"onlinemode\":true,\"selectedBaudRate\":\"\",\"hash\":\"\"}");
}

TEST(SavedData, StartupRestoresTheFourMembersOfAGoodRecord)
{
    const StartupRestore restored = restoreAtStart(savedDataJson(sampleWork()));
    EXPECT_TRUE(restored.complete);
    EXPECT_EQ(restored.values.icon, "7");
    EXPECT_EQ(restored.values.name, "Lab \xc5\xbeica");
    EXPECT_EQ(restored.values.companyname, "RIR Ivara");
    ASSERT_TRUE(restored.values.data);
    EXPECT_EQ(*restored.values.data, ItemList{relay});
    // The rest is written every time but only a backup import reads it.
    EXPECT_FALSE(restored.values.ctype || restored.values.onlinemode || restored.values.hash ||
                 restored.values.deviceid || restored.values.selectedBaudRate);
}

// Reading stops at the first bad member: icon, name, companyname, data in that order.
TEST(SavedData, StartupKeepsWhatPrecedesTheFirstBadMember)
{
    struct Case {
        const char *record;
        int membersRead;
    };
    const Case cases[] = {
        {"", 0},
        {"not json", 0},
        {"[]", 0},
        {"\"text\"", 0},
        {"{}", 0},
        {R"({"icon":5,"name":"n","companyname":"c","data":[]})", 0},
        {R"({"icon":"9","companyname":"c","data":[]})", 1},
        {R"({"icon":"9","name":null,"companyname":"c","data":[]})", 1},
        {R"({"icon":"9","name":"n","companyname":["c"],"data":[]})", 2},
        {R"({"icon":"9","name":"n","companyname":"c"})", 3},
        {R"({"icon":"9","name":"n","companyname":"c","data":{}})", 3},
        // An unreadable item costs only itself (below).
        {R"({"icon":"9","name":"n","companyname":"c","data":[{"data":1}]})", 4},
        {R"({"data":[],"icon":"9","name":"n","companyname":"c","onlinemode":"x"})", 4},
        {"{\"icon\":\"9\",\"name\":\"\xff\",\"companyname\":\"c\",\"data\":[]}", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record);
        const StartupRestore r = restoreAtStart(c.record);
        const int read = int(r.values.icon.has_value()) + int(r.values.name.has_value()) +
                         int(r.values.companyname.has_value()) + int(r.values.data.has_value());
        EXPECT_EQ(read, c.membersRead);
        EXPECT_EQ(r.complete, c.membersRead == 4);
        if (c.membersRead >= 1) {
            EXPECT_EQ(r.values.icon, "9");
        }
    }
}

// Every readable item comes back; the others are counted so that the record can be kept.
TEST(SavedData, StartupRestoresEveryReadableItem)
{
    const StartupRestore r = restoreAtStart(
            R"({"icon":"9","name":"n","companyname":"c","data":[{"data":"0201050d00c800","name":"Switch","Icon":"71",)"
            R"("Min":"0","Max":"100","Unit":"V"},{"data":1},"0201",{"data":"0201050d00c800","name":["x"]}]})");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.unreadableItems, 3u);
    EXPECT_EQ(r.values.data, ItemList{relay});
    EXPECT_EQ(restoreAtStart(savedDataJson(sampleWork())).unreadableItems, 0u);
}

// A stored list far longer than anyone edits is not read at start: nothing of it is built,
// the members before it come back, and the reason is given for the user.
TEST(SavedData, StartupRefusesAListLongerThanTheLimit)
{
    for (const std::size_t count : {maxListItems, maxListItems + 1, std::size_t(3000)}) {
        SCOPED_TRACE(count);
        SavedRecord work = sampleWork();
        work.data.assign(count, relay);
        const std::string record = savedDataJson(work);
        const StartupRestore r = restoreAtStart(record);
        const bool tooLong = count > maxListItems;
        EXPECT_EQ(r.complete, !tooLong);
        EXPECT_EQ(r.values.data.has_value(), !tooLong);
        EXPECT_EQ(r.values.name, work.name);
        EXPECT_EQ(r.values.companyname, work.companyname);
        EXPECT_EQ(r.listRefused, tooLong ? *tooManyItems(count) : "");
        if (tooLong) {
            EXPECT_EQ(r.stoppedAt, "\"data\" is not read: the list holds " + std::to_string(count)
                                           + " items, more than the 1000 a list may hold");
            // Stored, such a backup would meet the same refusal at every start.
            const BackupCheck check = checkBackup(record);
            EXPECT_FALSE(check.values);
            EXPECT_EQ(check.error, "\"data\" is not a valid item list: " + *tooManyItems(count));
        } else {
            EXPECT_EQ(r.values.data->size(), count);
            EXPECT_TRUE(checkBackup(record).values);
        }
    }
}

TEST(SavedData, BackupCheckRestoresPresentMembersOnly)
{
    const BackupCheck full = checkBackup(savedDataJson(sampleWork()));
    ASSERT_TRUE(full.values) << full.error;
    EXPECT_EQ(full.values->ctype, "ESP32");
    EXPECT_EQ(full.values->macaddress, "AA:BB");
    EXPECT_EQ(full.values->deviceid, "42");
    EXPECT_EQ(full.values->devicekey, "abcd");
    EXPECT_EQ(full.values->onlinemode, false);
    EXPECT_EQ(full.values->selectedBaudRate, "921600");
    EXPECT_EQ(full.values->hash, "ff");
    EXPECT_EQ(full.values->data, ItemList{relay});

    // Absent and null members leave their fields alone.
    const BackupCheck partial
            = checkBackup(R"({"icon":"1","name":"Lab","companyname":"c","data":[],"ctype":null,"hash":"aa"})");
    ASSERT_TRUE(partial.values) << partial.error;
    EXPECT_EQ(partial.values->name, "Lab");
    EXPECT_EQ(partial.values->hash, "aa");
    EXPECT_FALSE(partial.values->ctype || partial.values->onlinemode || partial.values->macaddress);
}

TEST(SavedData, BackupCheckRefusesAnyBadMemberWithAReason)
{
    struct Case {
        const char *file;
        const char *reasonHas;
    };
    const Case cases[] = {
        {"", "not JSON"},
        {"{\"name\":", "not JSON"},
        {"{} trailing", "not JSON"},
        {"[]", "JSON array, not an object"},
        {"42", "JSON number, not an object"},
        {R"({"icon":7})", "\"icon\" must be a text"},
        // What the next start could not bring back is refused, though each member is good.
        {R"({"ctype":"ESP32"})", "could not be restored from it: \"icon\" is missing"},
        {R"({"icon":"1","name":"n","data":[]})", "\"companyname\" is missing"},
        {R"({"data":{}})", "\"data\" must be an array"},
        {R"({"data":[{"name":3}]})", "\"data\" is not a valid item list"},
        {R"({"onlinemode":"true"})", "\"onlinemode\" must be true or false"},
        // Every member is checked, also those after good ones.
        {R"({"icon":"1","name":"n","companyname":"c","data":[],"ctype":"E","hash":5})", "\"hash\" must be a text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const BackupCheck check = checkBackup(c.file);
        EXPECT_FALSE(check.values);
        EXPECT_NE(check.error.find(c.reasonHas), std::string::npos) << check.error;
    }
}

// A backup carries the device key and whatever was typed: a refusal says where and what kind
// of fault, never a piece of the file, both at import and at start.
TEST(SavedData, RefusalsNeverQuoteTheRecord)
{
    const std::string cases[] = {
        "{\"icon\":\"1\",\"name\":\"SECRET\x01\",\"companyname\":\"c\",\"data\":[]}",
        "{\"icon\":\"1\",\"devicekey\":\"SECRET\x1b[2J\"}",
        "{\"icon\":\"1\",\"name\":SECRET}",
        "{\"icon\":\"SECRET\\x\"}",
    };
    for (const std::string &file : cases) {
        const BackupCheck check = checkBackup(file);
        EXPECT_FALSE(check.values);
        EXPECT_NE(check.error.find("parse error at line 1, column "), std::string::npos) << check.error;
        EXPECT_EQ(check.error.find("SECRET"), std::string::npos) << check.error;
        const StartupRestore restored = restoreAtStart(file);
        EXPECT_NE(restored.stoppedAt.find("parse error at line 1, column "), std::string::npos) << restored.stoppedAt;
        EXPECT_EQ(restored.stoppedAt.find("SECRET"), std::string::npos) << restored.stoppedAt;
    }
}

TEST(SavedData, SurvivesDeepNesting)
{
    const std::string deep = std::string(50000, '[') + std::string(50000, ']');
    EXPECT_FALSE(checkBackup(deep).values);
    EXPECT_FALSE(restoreAtStart("{\"icon\":" + deep + "}").values.icon);
}

// Members after a deep one made the parser copy it while the record grew, and that copy
// overflowed the stack; such a file is now refused before anything is built from it.
TEST(SavedData, DeepMemberFollowedByOthersIsRefused)
{
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const std::string text = R"({"hash":)" + deep + R"(,"icon":"1","name":"n","companyname":"c","ctype":"E"})";
    const BackupCheck check = checkBackup(text);
    EXPECT_FALSE(check.values);
    EXPECT_EQ(check.error, "the file is not JSON (nested deeper than 64 levels)");
    EXPECT_FALSE(restoreAtStart(text).values.icon);
}
