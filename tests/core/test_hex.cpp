#include "hex.h"

#include <gtest/gtest.h>

TEST(Hex, RoundTrips)
{
    const auto bytes = hexStringToList("0b01110d001100");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, (ItemBytes{11, 1, 17, 13, 0, 17, 0}));
    EXPECT_EQ(byteListToHexString(*bytes), "0b01110d001100");
    EXPECT_EQ(byteListToHexString({2, 1, 5, 13, 0, 200, 0}), "0201050d00c800");
    EXPECT_EQ(hexStringToList("C8ff"), (ItemBytes{200, 255}));
    EXPECT_EQ(hexStringToList(""), ItemBytes{});
}

TEST(Hex, RefusesOddLengthAndNonHex)
{
    for (const char *bad : {"0", "020", "0g", "zz00", " 0", "0x01", "01-2"})
        EXPECT_FALSE(hexStringToList(bad).has_value()) << bad;
}
