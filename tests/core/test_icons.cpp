/*
 * Checks the fixed icon table and iconEntry, which finds an entry in it by its index written as
 * decimal text.
 */
#include "icons.h"

#include <gtest/gtest.h>

TEST(Icons, TableHas128EntriesInOrder)
{
    const auto &icons = iconsSWITCH();
    ASSERT_EQ(icons.size(), 128u);
    struct Case { std::size_t index; const char *asset; int width; };
    // The file number is the index plus one, as 65 gives 66.png, except at index 3. The width goes
    // from 27 to 40 between indexes 65 and 66.
    const Case cases[] = {
        {0, "assets/1.png", 27},   {2, "assets/3.png", 27},    {3, "assets/4123.png", 27},
        {4, "assets/5.png", 27},   {65, "assets/66.png", 27},  {66, "assets/67.png", 40},
        {127, "assets/128.png", 40},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(icons[c.index].asset, c.asset) << c.index;
        EXPECT_EQ(icons[c.index].width, c.width) << c.index;
    }
    for (const auto &icon : icons)
        EXPECT_NE(icon.asset, "assets/4.png");
}

TEST(Icons, LooksUpDecimalIndexText)
{
    ASSERT_TRUE(iconEntry("0").has_value());
    EXPECT_EQ(iconEntry("0")->asset, "assets/1.png");
    EXPECT_EQ(iconEntry("3")->asset, "assets/4123.png");
    EXPECT_EQ(iconEntry("66")->width, 40);
    EXPECT_EQ(iconEntry("127")->asset, "assets/128.png");
    // 128 is one past the last index, and 99999999999 does not fit in 32 bits, so an overflow must
    // be refused too.
    for (const char *bad : {"", "128", "-1", "+1", " 1", "1 ", "abc", "1a", "0x1", "1000", "99999999999"})
        EXPECT_FALSE(iconEntry(bad).has_value()) << '"' << bad << '"';
}
