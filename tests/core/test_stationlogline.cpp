#include "stationlogline.h"

#include <gtest/gtest.h>

namespace {

StationLogEntry entry(std::string deviceid, std::string reason)
{
    return {"2026-03-01T14:05:09Z", "/dev/ttyUSB0", std::move(deviceid), "AA:BB:CC:00:00:01", "flashing", "failed",
            std::move(reason)};
}

TEST(StationLogLine, HeaderNamesTheSevenFields)
{
    EXPECT_EQ(stationLogHeader(), "time,port,deviceid,macaddress,stage,result,reason\r\n");
}

// Device ids and reasons are what a device or a flasher said: a comma, a quote or a line
// break stays inside its field, and a spreadsheet never runs one as a formula.
TEST(StationLogLine, DeviceTextsStayInTheirField)
{
    const struct {
        std::string deviceid;
        std::string reason;
        std::string fields; // deviceid to reason
    } cases[] = {
        {"4711", "", "4711,AA:BB:CC:00:00:01,flashing,failed,"},
        {"47,11", "a \"quoted\" word", "\"47,11\",AA:BB:CC:00:00:01,flashing,failed,\"a \"\"quoted\"\" word\""},
        {"=HYPERLINK(\"x\")", "line\r\nbreak", "\"'=HYPERLINK(\"\"x\"\")\",AA:BB:CC:00:00:01,flashing,failed,\"line\r\nbreak\""},
        {"+1", "@SUM(A1)", "'+1,AA:BB:CC:00:00:01,flashing,failed,'@SUM(A1)"},
        {"-2", "\tx", "'-2,AA:BB:CC:00:00:01,flashing,failed,'\tx"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stationLogLine(entry(c.deviceid, c.reason)),
                  "2026-03-01T14:05:09Z,/dev/ttyUSB0," + c.fields + "\r\n")
            << c.deviceid;
}

} // namespace
