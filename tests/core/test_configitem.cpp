/*
 * Checks that a ConfigItem keeps its members in insertion order, that replacing a value leaves it
 * in place, and that a missing key gives an empty optional.
 */
#include "configitem.h"

#include <gtest/gtest.h>

TEST(ConfigItem, KeepsInsertionOrderAndReplacesInPlace)
{
    ConfigItem item{{"data", "0201050d00c800"}, {"name", "Switch"}};
    item.set("Icon", "71");
    item.set("name", "Lamp");
    ASSERT_EQ(item.members().size(), 3u);
    EXPECT_EQ(item.members()[0].first, "data");
    EXPECT_EQ(item.members()[1], (ConfigItem::Member{"name", "Lamp"}));
    EXPECT_EQ(item.members()[2].first, "Icon");
    EXPECT_FALSE(item.get("idc").has_value());
    EXPECT_TRUE(item.erase("name"));
    EXPECT_FALSE(item.contains("name"));
}
