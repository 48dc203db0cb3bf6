#include "boardadapters.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

TEST(BoardAdapters, KnowsTheBridgesBoardsCarry)
{
    const UsbId known[] = {
        {0x10c4, 0xea60}, {0x10c4, 0xea70}, {0x1a86, 0x7523}, {0x1a86, 0x5523}, {0x1a86, 0x55d4},
        {0x1a86, 0x55d3}, {0x0403, 0x6001}, {0x0403, 0x6015}, {0x0403, 0x6010}, {0x0403, 0x6014},
        {0x067b, 0x2303}, {0x303a, 0x1001}, {0x303a, 0x0002},
    };
    for (const UsbId id : known)
        EXPECT_TRUE(isBoardAdapter(id)) << std::hex << id.vendor << ":" << id.product;
}

// A right vendor with another product, a right product under another vendor, the two
// swapped, and a port with no USB ids at all (reported as 0:0) are not boards' adapters.
TEST(BoardAdapters, RefusesEverythingElse)
{
    const UsbId other[] = {
        {0x10c4, 0xea61}, {0x1a86, 0x7522}, {0x0403, 0x6011}, {0x303a, 0x4001}, {0x2341, 0x0043},
        {0x1234, 0xea60}, {0xea60, 0x10c4}, {0x067b, 0x0000}, {0x0000, 0x0000}, {0xffff, 0xffff},
    };
    for (const UsbId id : other)
        EXPECT_FALSE(isBoardAdapter(id)) << std::hex << id.vendor << ":" << id.product;
}

TEST(BoardAdapters, EachAdapterListedOnceWithItsName)
{
    std::set<std::pair<int, int>> seen;
    for (const BoardAdapter &adapter : boardAdapters()) {
        EXPECT_FALSE(adapter.name.empty());
        EXPECT_TRUE(seen.insert({adapter.id.vendor, adapter.id.product}).second) << adapter.name;
    }
}
