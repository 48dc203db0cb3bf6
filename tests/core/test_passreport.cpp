#include "passreport.h"
#include "stationlogline.h"
#include "utctime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// tests/data/passes/station-log.csv: sixteen passes, P1 to P16 in file order, over two days
// and three stations:
//   P1  03-09 08:10 bench 1 ttyUSB0 10c4:ea60 id 101 done
//   P2  03-09 08:20 bench 1 ttyUSB1 1a86:7523 id 102 failed uploading
//   P3  03-09 09:05 bench 2 ttyUSB0 1a86:7523 no id  failed identifying
//   P4  03-09 09:30 bench 2 ttyUSB1 10c4:ea60 id 103 stopped flashing
//   P5  03-09 15:00 bench 3 ttyUSB0 0403:6001 id 104 done
//   P6  03-10 06:15 bench 1 ttyUSB1 1a86:7523 id 102 done              (rework of P2)
//   P7  03-10 07:00 bench 1 ttyUSB0 10c4:ea60 id 105 done
//   P8  03-10 07:40 bench 2 ttyUSB0 1a86:7523 no id  failed flashing
//   P9  03-10 08:05 bench 2 ttyUSB1 10c4:ea60 id 103 done              (rework of P4)
//   P10 03-10 08:30 bench 3 ttyUSB0 0403:6001 id 106 failed uploading
//   P11 03-10 09:10 bench 3 ttyUSB0 0403:6001 id 106 done              (rework of P10)
//   P12 03-10 09:45 bench 1 ttyUSB0 10c4:ea60 id 107 done
//   P13 03-10 10:20 bench 1 ttyUSB1 1a86:7523 id 108 failed uploading
//   P14 03-10 10:50 bench 2 ttyUSB0 1a86:7523 id 109 stopped uploading
//   P15 03-10 11:05 bench 3 ttyUSB2 0403:6001 id 110 done
//   P16 03-10 11:40 bench 1 ttyUSB0 10c4:ea60 id 101 done              (rework of P1)
std::vector<PassRecord> fixturePasses()
{
    std::ifstream in(std::string(DAZ_TEST_DATA) + "/passes/station-log.csv", std::ios::binary);
    return readStationLog(std::string(std::istreambuf_iterator<char>(in), {}));
}

// One figure an hour from the hour `first` on.
std::vector<PassCount> hours(const std::string &first, const std::vector<int> &counts)
{
    std::vector<PassCount> list;
    for (std::size_t i = 0; i < counts.size(); ++i)
        list.push_back({utcText(*utcSeconds(first) + static_cast<std::int64_t>(i) * 3600), counts[i]});
    return list;
}

} // namespace

TEST(PassReport, TheFixtureIsSixteenPasses)
{
    ASSERT_EQ(fixturePasses().size(), 16u);
}

TEST(PassReport, EveryStationFromTheFirstPassOn)
{
    PassReport expected;
    expected.until = "2026-03-10T12:00:00Z";
    expected.passes = 16;         // P1 to P16
    expected.done = 9;            // P1 P5 P6 P7 P9 P11 P12 P15 P16
    expected.failed = 5;          // P2 P3 P8 P10 P13
    expected.stopped = 2;         // P4 P14
    expected.firstPasses = 12;    // all but the reworks P6 P9 P11 P16; P3 and P8 (no id) count
    expected.firstPassesDone = 5; // P1 P5 P7 P12 P15
    expected.doneLastHour = 2;    // P15 11:05, P16 11:40
    // 03-09 13:00 to 03-10 12:00: P5 at 15, P6 at 06, P7 at 07, P9 at 08, P11 P12 at 09,
    // P15 P16 at 11; P1 (03-09 08:10) is before the 24 hours.
    expected.doneByHour = hours("2026-03-09T13:00:00Z", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,           // 03-09 13 to 23
                                                         0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 0, 2, 0}); // 03-10 00 to 12
    // uploading: P2 P10 P13; flashing: P8; identifying: P3 (stopped P4 P14 are no failures)
    expected.failuresByStage = {{"uploading", 3}, {"flashing", 1}, {"identifying", 1}};
    // ttyUSB0: P3 P8 P10; ttyUSB1: P2 P13
    expected.failuresByPort = {{"/dev/ttyUSB0", 3}, {"/dev/ttyUSB1", 2}};
    // 1a86:7523: P2 P3 P8 P13; 0403:6001: P10
    expected.failuresByAdapter = {{"1a86:7523", 4}, {"0403:6001", 1}};

    std::vector<PassRecord> passes = fixturePasses();
    EXPECT_EQ(passReport(passes, "", "2026-03-10T12:00:00Z", ""), expected);
    // The order of the record does not matter.
    std::reverse(passes.begin(), passes.end());
    EXPECT_EQ(passReport(passes, "", "2026-03-10T12:00:00Z", ""), expected);
}

TEST(PassReport, OneStationFromTheShiftsStart)
{
    PassReport expected;
    expected.since = "2026-03-10T00:00:00Z";
    expected.until = "2026-03-10T12:00:00Z";
    expected.station = "bench 1";
    expected.passes = 5;          // P6 P7 P12 P13 P16
    expected.done = 4;            // P6 P7 P12 P16
    expected.failed = 1;          // P13
    expected.firstPasses = 3;     // P7 P12 P13: P6's board failed at P2 and P16's was done at P1, before the window
    expected.firstPassesDone = 2; // P7 P12
    expected.doneLastHour = 1;    // P16 11:40 (P15 is bench 3's)
    // From the window's first hour, 00:00, to 12:00: P6 at 06, P7 at 07, P12 at 09, P16 at 11.
    expected.doneByHour = hours("2026-03-10T00:00:00Z", {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0});
    expected.failuresByStage = {{"uploading", 1}};       // P13
    expected.failuresByPort = {{"/dev/ttyUSB1", 1}};     // P13
    expected.failuresByAdapter = {{"1a86:7523", 1}};     // P13
    EXPECT_EQ(passReport(fixturePasses(), "2026-03-10T00:00:00Z", "2026-03-10T12:00:00Z", "bench 1"), expected);
}

// A board seen before the window is no first pass in it, whichever station saw it.
TEST(PassReport, FirstPassesAreOfTheWholeRecord)
{
    const PassReport report = passReport(fixturePasses(), "2026-03-10T00:00:00Z", "2026-03-10T12:00:00Z", "bench 2");
    EXPECT_EQ(report.passes, 3);          // P8 P9 P14
    EXPECT_EQ(report.done, 1);            // P9
    EXPECT_EQ(report.failed, 1);          // P8
    EXPECT_EQ(report.stopped, 1);         // P14
    EXPECT_EQ(report.firstPasses, 2);     // P8 (no id) P14; P9's board was stopped at P4 the day before
    EXPECT_EQ(report.firstPassesDone, 0);
    EXPECT_EQ(report.doneLastHour, 0);    // P9 at 08:05 is hours before 12:00
}

// Both ends belong to the window, and the last hour ends with it.
TEST(PassReport, TheWindowsEndsAreIncluded)
{
    PassReport expected;
    expected.since = "2026-03-09T09:05:00Z";  // P3's time
    expected.until = "2026-03-10T09:10:00Z";  // P11's time
    expected.passes = 9;          // P3 to P11
    expected.done = 5;            // P5 P6 P7 P9 P11
    expected.failed = 3;          // P3 P8 P10
    expected.stopped = 1;         // P4
    expected.firstPasses = 6;     // P3 P4 P5 P7 P8 P10
    expected.firstPassesDone = 2; // P5 P7
    expected.doneLastHour = 1;    // P11 at 09:10 itself; P9 at 08:05 is more than an hour before
    // 03-09 10:00 to 03-10 09:00: P5 at 15, P6 at 06, P7 at 07, P9 at 08, P11 at 09.
    expected.doneByHour = hours("2026-03-09T10:00:00Z", {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,  // 03-09 10 to 23
                                                   0, 0, 0, 0, 0, 0, 1, 1, 1, 1});           // 03-10 00 to 09
    expected.failuresByStage = {{"flashing", 1}, {"identifying", 1}, {"uploading", 1}}; // P8, P3, P10
    expected.failuresByPort = {{"/dev/ttyUSB0", 3}};                                      // P3 P8 P10
    expected.failuresByAdapter = {{"1a86:7523", 2}, {"0403:6001", 1}};                   // P3 P8, P10
    EXPECT_EQ(passReport(fixturePasses(), expected.since, expected.until, ""), expected);
}

TEST(PassReport, NothingIsCountedInAWindowThatCannotBeRead)
{
    for (const auto &[since, until] : std::vector<std::pair<std::string, std::string>>{
                 {"yesterday", "2026-03-10T12:00:00Z"}, {"", ""}, {"", "2026-03-10 12:00"}}) {
        PassReport expected;
        expected.since = since;
        expected.until = until;
        EXPECT_EQ(passReport(fixturePasses(), since, until, ""), expected) << since << " " << until;
    }
    // A pass whose time cannot be read is in no window.
    std::vector<PassRecord> passes = fixturePasses();
    passes[0].recordedAt = "08:10";
    EXPECT_EQ(passReport(passes, "", "2026-03-10T12:00:00Z", "").passes, 15);
}
