/*
 * Checks conversion between UTC text and epoch seconds in both directions, including a time before
 * 1970, and that malformed or impossible times are refused.
 */
#include "utctime.h"

#include <gtest/gtest.h>

TEST(UtcTime, ReadsAndWritesTheLinesTimes)
{
    EXPECT_EQ(utcSeconds("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(utcSeconds("2026-12-10T14:05:09Z"), 1796911509);
    // The fraction is dropped, so this equals the line above.
    EXPECT_EQ(utcSeconds("2026-12-10T14:05:09.25Z"), 1796911509);
    EXPECT_EQ(utcSeconds("2024-02-29T00:00:00Z"), 1709164800);
    EXPECT_EQ(utcText(1796911509), "2026-12-10T14:05:09Z");
    EXPECT_EQ(utcText(-1), "1969-12-31T23:59:59Z");
    for (const char *bad : {"", "2026-12-10 14:05:09Z", "2026-12-10T14:05:09", "2026-02-30T00:00:00Z",
                            "2026-12-10T24:00:00Z", "2026-12-10T14:05:09.Z", "2026-12-10T14:05:09.x5Z",
                            "2026-1a-10T14:05:09Z", "2026-12-10T14:05:09+01:00"})
        EXPECT_FALSE(utcSeconds(bad)) << bad;
}
