/*
 * Checks that a widget description turned into text by widgetFileText comes back through
 * readWidgetFile, and how changed or malformed text is reported. The tests share one constant
 * description and look at three results of a read: the loaded file, the hash mismatch flag and the
 * error text. A mismatch is only a warning and can accompany a loaded file, whereas an error text
 * comes with no file.
 */
#include "digest.h"
#include "itemsjson.h"
#include "widgetfile.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// ordered_json keeps members in the order they were parsed; the default nlohmann::json would sort
// them by key and so change the compact text that is hashed.
const Json widget = Json::parse(
    R"({"type":"1socket","Icon":"5","settings":[{"type":"b","value":true,"id":"0","name":"Notifictions"}],"switchs":[{"name":"ضوء","type":"bool"}],"sensors":[],"suppurt":["0"],"name":"Hall"})");

TEST(WidgetFile, WritesTheFourMembersInOrderAndReadsThemBack)
{
    const std::string text = widgetFileText(widget, widgetHash(widget), "Hall", "RIR Ivara");
    // Spelled out by hand to pin the member order and the lack of whitespace, and to require that
    // widgetHash equals generateHash over the compact text.
    EXPECT_EQ(text, R"({"widget":)" + compactJson(widget) + R"(,"hash":")" + generateHash(compactJson(widget))
                        + R"(","name":"Hall","companyname":"RIR Ivara"})");
    const WidgetFileRead read = readWidgetFile(text);
    ASSERT_TRUE(read.file) << read.error;
    EXPECT_FALSE(read.hashMismatch);
    EXPECT_EQ(read.file->widget, widget);
    EXPECT_EQ(compactJson(read.file->widget), compactJson(widget)) << "member order survives";
    EXPECT_EQ(read.file->hash, widgetHash(widget));
    EXPECT_EQ(read.file->name, "Hall");
    EXPECT_EQ(read.file->companyname, "RIR Ivara");
}

// The round trip alone does not tell which side fills in the placeholder; the "no name" row below
// shows that the reader does so for an absent member.
TEST(WidgetFile, EmptyNameIsWrittenAsNoName)
{
    const WidgetFileRead read = readWidgetFile(widgetFileText(widget, widgetHash(widget), "", ""));
    ASSERT_TRUE(read.file);
    EXPECT_EQ(read.file->name, "No name");
}

TEST(WidgetFile, ChangeInsideTheDescriptionWarnsButLoads)
{
    std::string text = widgetFileText(widget, widgetHash(widget), "Hall", "C");
    // Both words have 7 characters and the JSON stays valid, so only the hash disagrees.
    text.replace(text.find("1socket"), 7, "2socket");
    const WidgetFileRead read = readWidgetFile(text);
    EXPECT_TRUE(read.hashMismatch);
    ASSERT_TRUE(read.file);
    EXPECT_EQ(read.file->widget["type"], "2socket");
    EXPECT_EQ(read.file->hash, widgetHash(widget)) << "the file's own hash is kept";
}

TEST(WidgetFile, MissingAndWrongMembers)
{
    const std::string w = compactJson(widget);
    const std::string h = widgetHash(widget);
    struct Case {
        const char *what;
        std::string text;
        bool loads;
        bool warns;
        std::string name, company, hash, error;
    };
    // Absent and mistyped members differ: without "hash" the file loads with a warning and an
    // empty hash, but a null hash is an error. The rows with a mistyped text member expect no
    // warning, even where the hash is absent too.
    const Case cases[] = {
        {"no name", R"({"widget":)" + w + R"(,"hash":")" + h + R"(","companyname":"C"})", true, false, "No name", "C", h, ""},
        {"no hash", R"({"widget":)" + w + R"(,"name":"N"})", true, true, "N", "", "", ""},
        {"no widget", R"({"hash":")" + h + R"(","name":"N"})", false, true, "", "", "", "member \"widget\" is missing"},
        {"widget is a list", R"({"widget":[1],"hash":")" + h + R"("})", false, true, "", "", "", "member \"widget\" is not an object"},
        {"name is a number", R"({"widget":)" + w + R"(,"name":5})", false, false, "", "", "", "member \"name\" is not a text"},
        {"hash is null", R"({"widget":)" + w + R"(,"hash":null})", false, false, "", "", "", "member \"hash\" is not a text"},
        {"company is a list", R"({"widget":)" + w + R"(,"companyname":[]})", false, false, "", "", "", "member \"companyname\" is not a text"},
        {"an array", "[]", false, false, "", "", "", "the file does not hold a JSON object"},
        {"not JSON", "{\"widget\":", false, false, "", "", "", "the file is not valid JSON"},
        {"not UTF-8", "{\"widget\":{},\"name\":\"\xff\"}", false, false, "", "", "", "the file is not valid JSON"},
    };
    for (const Case &c : cases) {
        const WidgetFileRead read = readWidgetFile(c.text);
        EXPECT_EQ(read.file.has_value(), c.loads) << c.what;
        EXPECT_EQ(read.hashMismatch, c.warns) << c.what;
        EXPECT_EQ(read.error, c.error) << c.what;
        if (read.file) {
            EXPECT_EQ(read.file->name, c.name) << c.what;
            EXPECT_EQ(read.file->companyname, c.company) << c.what;
            EXPECT_EQ(read.file->hash, c.hash) << c.what;
        }
    }
}

// A hostile file nested a million levels deep used to overflow the stack while its
// description was copied and hashed; now it is refused like any unreadable file.
TEST(WidgetFile, DeeplyNestedDescriptionIsRefused)
{
    // The brackets balance, so the text is well-formed JSON and depth is the only ground for
    // refusal.
    const std::size_t depth = 1'000'000;
    const std::string text = R"({"widget":{"a":)" + std::string(depth, '[') + std::string(depth, ']') + R"(},"hash":""})";
    const WidgetFileRead read = readWidgetFile(text);
    EXPECT_FALSE(read.file);
    EXPECT_FALSE(read.hashMismatch);
    EXPECT_EQ(read.error, "the file nests deeper than 64 levels");
}

} // namespace
