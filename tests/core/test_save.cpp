#include "save.h"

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

} // namespace
