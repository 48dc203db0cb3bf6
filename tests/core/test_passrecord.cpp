/*
 * Checks what the recorded passes tell about one device. earlierPassesIn counts its passes and
 * finds the last done one, reworkText puts that summary into words, and passesOfDevice lists the
 * device's records from newest to oldest. Records may come in any order: their times decide, the
 * later record wins at equal times, and a time that cannot be read counts as the oldest.
 */
#include "passrecord.h"

#include <gtest/gtest.h>

namespace {

// Builds one record; the defaults fill the fields that a case does not depend on.
PassRecord pass(std::string at, std::string id, std::string result, std::string station = "B",
                std::string operatorName = "Ana", std::string mac = "24:0A:C4:1D:7E:50")
{
    PassRecord record;
    record.recordedAt = std::move(at);
    record.station = std::move(station);
    record.operatorName = std::move(operatorName);
    record.deviceId = std::move(id);
    record.mac = std::move(mac);
    record.result = std::move(result);
    // The result parameter has been moved from by now, so the comparison must use the record's own
    // copy.
    record.stage = record.result == "done" ? "done" : "uploading";
    return record;
}

} // namespace

TEST(PassRecord, EarlierPassesCountEveryResultAndKeepTheLastDone)
{
    // expected holds the count, then the time, station, operator and MAC of the last done pass. In
    // "the newest done of several", three of the four records belong to device 7, and the failed
    // one counts too although it is not the last done. A device that was never done keeps its
    // count, with the texts empty.
    const struct Case {
        const char *name;
        std::vector<PassRecord> passes;
        EarlierPasses expected;
    } cases[] = {
        {"none on record", {pass("2026-12-10T08:00:00Z", "99", "done")}, {}},
        {"one failed, never done", {pass("2026-12-10T08:00:00Z", "7", "failed", "A", "Bo", "")}, {1, "", "", "", ""}},
        // Out of order: the newest done pass is the one at 14:00, not the last in the list.
        {"the newest done of several",
         {pass("2026-12-10T14:00:00Z", "7", "done", "B", "Ana"), pass("2026-12-09T09:00:00Z", "7", "done", "A", "Bo"),
          pass("2026-12-11T07:00:00Z", "7", "failed", "C", "Cy"), pass("2026-12-10T08:00:00Z", "99", "done", "D", "Di")},
         {3, "2026-12-10T14:00:00Z", "B", "Ana", "24:0A:C4:1D:7E:50"}},
        // The held MAC is the newest done pass's that gave one: a later failed pass may have
        // been another board's, refused as a conflict.
        {"the MAC of the newest done pass that gave one",
         {pass("2026-12-10T14:00:00Z", "7", "done", "B", "Ana", "AA:AA:AA:AA:AA:01"),
          pass("2026-12-11T07:00:00Z", "7", "stopped", "B", "Ana", ""),
          pass("2026-12-11T08:00:00Z", "7", "failed", "B", "Ana", "AA:AA:AA:AA:AA:03"),
          pass("2026-12-09T07:00:00Z", "7", "done", "B", "Ana", "AA:AA:AA:AA:AA:02")},
         {4, "2026-12-10T14:00:00Z", "B", "Ana", "AA:AA:AA:AA:AA:01"}},
        // Of two at the same second, the later record is the newer; a server's fraction counts.
        {"equal times",
         {pass("2026-12-10T14:00:00Z", "7", "done", "A", "Bo"), pass("2026-12-10T14:00:00Z", "7", "done", "B", "Ana"),
          pass("2026-12-10T13:59:59.5Z", "7", "done", "C", "Cy")},
         {3, "2026-12-10T14:00:00Z", "B", "Ana", "24:0A:C4:1D:7E:50"}},
        {"an unreadable time is the oldest",
         {pass("2026-12-10T14:00:00Z", "7", "done", "B", "Ana"), pass("yesterday", "7", "done", "A", "Bo")},
         {2, "2026-12-10T14:00:00Z", "B", "Ana", "24:0A:C4:1D:7E:50"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(earlierPassesIn(c.passes, "7"), c.expected) << c.name;
}

TEST(PassRecord, ABoardWithoutAnIdHasNoEarlierPasses)
{
    // The record's id is empty as well, so a plain comparison would count it; an empty id must not
    // match another empty one.
    EXPECT_EQ(earlierPassesIn({pass("2026-12-10T08:00:00Z", "", "failed")}, ""), EarlierPasses{});
}

TEST(PassRecord, ReworkWords)
{
    // The pass number is the count of earlier passes plus one, for the pass now being made: 2
    // earlier ones give "pass 3". The time is cut to its date, and an empty station or operator
    // drops its own words. An empty time means never done, even when a MAC is held.
    const struct {
        EarlierPasses earlier;
        std::string text;
    } cases[] = {
        {{2, "2026-12-10T14:05:09Z", "B", "Ana", ""}, "rework: pass 3, last done 2026-12-10 on station B by Ana"},
        {{1, "2026-12-10T14:05:09Z", "", "Ana", ""}, "rework: pass 2, last done 2026-12-10 by Ana"},
        {{1, "2026-12-10T14:05:09Z", "bench 4", "", ""}, "rework: pass 2, last done 2026-12-10 on station bench 4"},
        {{4, "2026-12-10T14:05:09Z", "", "", ""}, "rework: pass 5, last done 2026-12-10"},
        {{1, "", "", "", "AA"}, "rework: pass 2, never done"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reworkText(c.earlier), c.text);
}

TEST(PassRecord, ADevicesPassesNewestFirst)
{
    // The stations serve as marks, so the resulting order can be read as one string. The record of
    // device 8 also has station A, and a second A in the result would show that it had slipped in.
    const std::vector<PassRecord> passes = {
        pass("2026-12-10T08:00:00Z", "7", "failed", "A"), pass("2026-12-10T09:00:00Z", "8", "done", "A"),
        pass("2026-12-11T07:00:00Z", "7", "done", "B"),   pass("never", "7", "stopped", "C"),
        pass("2026-12-10T08:00:00Z", "7", "done", "D"),   pass("2026-12-09T23:59:59.5Z", "7", "failed", "E"),
    };
    std::string stations;
    for (const PassRecord &p : passesOfDevice(passes, "7"))
        stations += p.station;
    // B the newest; D after A at the same second; E the day before; C's time unreadable.
    EXPECT_EQ(stations, "BDAEC");
    // A device without records gives an empty list.
    EXPECT_TRUE(passesOfDevice(passes, "9").empty());
}
