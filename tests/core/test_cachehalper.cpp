/*
 * Checks the lists of pins offered for each chip, and those for an expander. gettype takes a
 * selector (o, i or a) and an exact chip name and returns the pins as text, or an empty list when
 * either is unknown. The tests also fix the entries that supply a latching item's default pins.
 */
#include "cachehalper.h"

#include <gtest/gtest.h>


struct PinListCase {
    const char *chip;
    const char *selector;
    std::size_t size;
    const char *first;
    const char *last;
};

TEST(PinTables, ListsPerChip)
{
    // On each chip the i list is one longer than the o list, since it closes with "none".
    const PinListCase cases[] = {
        {"ESP8266", "o", 11, "16", "1"},
        {"ESP8266", "i", 12, "16", "none"},
        {"ESP8266", "a", 1, "17", "17"},
        {"ESP32", "o", 25, "36", "15"},
        {"ESP32", "i", 26, "36", "none"},
        {"ESP32", "a", 8, "36", "38"},
        {"ESP32C3", "o", 15, "0", "21"},
        {"ESP32C3", "i", 16, "0", "none"},
        {"ESP32C3", "a", 6, "2", "4"},
        {"ESP32S3", "o", 38, "0", "48"},
        {"ESP32S3", "i", 39, "0", "none"},
        {"ESP32S3", "a", 20, "4", "19"},
    };
    for (const auto &c : cases) {
        const PinList pins = gettype(c.selector, c.chip);
        // Has to stop the test on a wrong size, because front() and back() are undefined on an
        // empty list.
        ASSERT_EQ(pins.size(), c.size) << c.chip << " " << c.selector;
        EXPECT_EQ(pins.front(), c.first) << c.chip << " " << c.selector;
        EXPECT_EQ(pins.back(), c.last) << c.chip << " " << c.selector;
    }
    const PinList s3 = gettype("i", "ESP32S3");
    EXPECT_EQ(s3[s3.size() - 3], "47");
    EXPECT_EQ(s3[s3.size() - 2], "48");
    // Stops before the last entry, "none", which is the one that is not made of digits.
    for (std::size_t i = 0; i + 1 < s3.size(); ++i)
        EXPECT_EQ(s3[i].find_first_not_of("0123456789"), std::string::npos) << s3[i];
}

TEST(PinTables, UnknownChipOrSelectorGivesEmpty)
{
    for (const char *chip : {"", "esp32", "ESP32C6"})
        for (const char *selector : {"a", "i", "o"})
            EXPECT_TRUE(gettype(selector, chip).empty()) << chip << selector;
    for (const char *selector : {"", "x", "O"})
        EXPECT_TRUE(gettype(selector, "ESP32").empty()) << selector;
}

TEST(PinTables, LatchingDefaultsComeFromTheseEntries)
{
    struct Case { const char *chip; const char *o0, *o1, *i4, *i5, *i6; };
    const Case cases[] = {{"ESP8266", "16", "5", "2", "14", "12"},
                          {"ESP32", "36", "39", "32", "33", "25"},
                          {"ESP32C3", "0", "1", "4", "5", "6"},
                          {"ESP32S3", "0", "1", "4", "5", "6"}};
    // These positions matter: o[0] and o[1] become bytes 1 and 2 of a new latching record, and
    // i[4] to i[6] become bytes 4 to 6. Reordering a list would change the pins of new items.
    for (const auto &c : cases) {
        const PinList o = gettype("o", c.chip), i = gettype("i", c.chip);
        EXPECT_EQ(o[0], c.o0);
        EXPECT_EQ(o[1], c.o1);
        EXPECT_EQ(i[4], c.i4);
        EXPECT_EQ(i[5], c.i5);
        EXPECT_EQ(i[6], c.i6);
    }
}

TEST(PinTables, ReturnsIndependentCopiesAndExpanderLists)
{
    // Clearing a returned list must not reach the table behind it, so the next call still finds 11
    // pins.
    PinList mine = gettype("o", "ESP8266");
    mine.clear();
    EXPECT_EQ(gettype("o", "ESP8266").size(), 11u);
    EXPECT_EQ(expanderPinList().size(), 32u);
    EXPECT_EQ(expanderInputList().size(), 33u);
    EXPECT_EQ(expanderInputList().back(), "none");
    EXPECT_EQ(expanderPinList().front(), "1");
}
