/*
 * Checks the conversion between hex text and item bytes both ways: hexStringToList reads two
 * digits per byte and returns nothing for text it refuses, while byteListToHexString writes lower
 * case.
 */
#include "hex.h"

#include <gtest/gtest.h>

#include <utility>

TEST(Hex, RoundTrips)
{
    const auto bytes = hexStringToList("0b01110d001100");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, (ItemBytes{11, 1, 17, 13, 0, 17, 0}));
    EXPECT_EQ(byteListToHexString(*bytes), "0b01110d001100");
    EXPECT_EQ(byteListToHexString({2, 1, 5, 13, 0, 200, 0}), "0201050d00c800");
    EXPECT_EQ(hexStringToList("C8ff"), (ItemBytes{200, 255}));
    // Empty text is a valid list without bytes, not a refusal.
    EXPECT_EQ(hexStringToList(""), ItemBytes{});
}

// Item data typed or loaded from a file may use either letter case, at every digit.
TEST(Hex, EitherLetterCase)
{
    const std::pair<const char *, ItemBytes> cases[] = {
        {"ABCDEF", {0xab, 0xcd, 0xef}},
        {"abcdef", {0xab, 0xcd, 0xef}},
        {"aBcDeF", {0xab, 0xcd, 0xef}},
        {"0A1f9F", {0x0a, 0x1f, 0x9f}},
        {"0201050D00C800", {2, 1, 5, 13, 0, 200, 0}},
    };
    for (const auto &[text, bytes] : cases)
        EXPECT_EQ(hexStringToList(text), bytes) << text;
}

TEST(Hex, RefusesOddLengthAndNonHex)
{
    // '@', '`', '/' and ':' are the ASCII neighbours of A, a, 0 and 9, so they catch a range check
    // that is off by one.
    for (const char *bad : {"0", "020", "0g", "zz00", " 0", "0x01", "01-2", "0G", "@0", "`0", "/0", ":0"})
        EXPECT_FALSE(hexStringToList(bad).has_value()) << bad;
}
