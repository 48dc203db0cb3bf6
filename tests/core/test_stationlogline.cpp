/*
 * Checks the station log in both directions: stationLogLine turns an entry into one CSV line, and
 * readStationLog turns a whole text of such lines into passes. The writing tests compare exact
 * bytes, the reading tests compare passes or just their device ids. Together they hold the reader
 * to two line forms, seven fields and twelve, which may be mixed in one text. A line that fits
 * neither is dropped on its own, without ending the reading.
 */
#include "stationlogline.h"

#include <gtest/gtest.h>

namespace {

// Only the device id and the reason vary. The members are filled by position, stage before result,
// and the five empty texts at the end are station, operator, adapter, recipe and durations.
StationLogEntry entry(std::string deviceid, std::string reason)
{
    return {"2026-03-01T14:05:09Z", "/dev/ttyUSB0", std::move(deviceid), "AA:BB:CC:00:00:01", "flashing", "failed",
            std::move(reason), "", "", "", "", ""};
}

// The ids of the passes read from `text`, joined by spaces.
std::string idsRead(std::string_view text)
{
    std::string ids;
    for (const PassRecord &pass : readStationLog(text))
        ids += (ids.empty() ? "" : " ") + pass.deviceId;
    return ids;
}

// The first seven of the twelve columns; the header tells the reader nothing about lines of the
// newer form further down.
const std::string olderHeader = "time,port,deviceid,macaddress,stage,result,reason\r\n";

} // namespace

TEST(StationLogLine, HeaderNamesTheTwelveFields)
{
    EXPECT_EQ(stationLogHeader(),
              "time,port,deviceid,macaddress,stage,result,reason,station,operator,adapter,recipe,durations\r\n");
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
    // The five commas after the reason belong to the five empty columns that follow it, so an
    // empty field still keeps its place in the line.
    for (const auto &c : cases)
        EXPECT_EQ(stationLogLine(entry(c.deviceid, c.reason)),
                  "2026-03-01T14:05:09Z,/dev/ttyUSB0," + c.fields + ",,,,,\r\n")
            << c.deviceid;
}

// What a line holds is read back as it was, whatever the device or flasher said in it.
TEST(StationLogLine, ReadsBackEveryLineItWrote)
{
    // The third entry starts its fields with the characters that get a leading quote when written,
    // so reading has to take that quote off again. Its "'quoted" and "''=x" begin with quotes of
    // their own, which have to survive. The second and fourth have line breaks inside a field, so
    // a line cannot be found by splitting at every line end.
    const StationLogEntry entries[] = {
        {"2026-12-10T06:01:00Z", "/dev/ttyUSB0", "4711", "24:0A:C4:1D:7E:50", "done", "done", "", "bench 1", "Ana",
         "10c4:ea60", "7e7c03639a46", R"({"flashing":41230,"uploading":900})"},
        {"2026-12-10T06:02:00Z", "/dev/ttyUSB1", "47,11", "", "uploading", "failed", "a \"quoted\" word; line\r\nbreak",
         "bench, \"north\"", "Đurđa Šimić", "", "", "{}"},
        {"2026-12-10T06:03:00Z", "COM3", "=HYPERLINK(\"x\")", "+1", "-2", "stopped", "@SUM(A1)", "\tbench", "\rAna",
         "'quoted", "''=x", "{}"},
        {"2026-12-10T06:04:00Z", "", "", "", "identifying", "failed", "\n", "", "", "", "", ""},
    };
    std::string text = stationLogHeader();
    for (const StationLogEntry &e : entries)
        text += stationLogLine(e);
    const std::vector<PassRecord> passes = readStationLog(text);
    // The header gives no pass, so four entries must give exactly four. The check has to stop the
    // test on a mismatch, because the loop below uses the passes' index on entries.
    ASSERT_EQ(passes.size(), std::size(entries));
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const StationLogEntry &e = entries[i];
        // PassRecord orders its members differently from the log entry: station and operator
        // follow the time, and the result precedes the stage. Empty durations come back as "{}",
        // so that is what is expected for the fourth entry.
        const PassRecord expected{e.time,       e.station, e.operatorName, e.port,   e.adapter,
                                  e.deviceid,   e.macaddress, e.recipe,    e.result, e.stage,
                                  e.reason,     e.durations.empty() ? "{}" : e.durations};
        EXPECT_EQ(passes[i], expected) << i;
    }
}

// Files written before the last five columns keep their header and their lines; a newer
// program appends its lines of twelve under them.
TEST(StationLogLine, ReadsAnOlderFileWithNewerLinesAppended)
{
    // Two lines of seven fields stand under the old header. The form is told by each line's own
    // field count, so the line of twelve appended next needs no new header.
    std::string text = olderHeader + "2026-03-01T14:05:09Z,/dev/ttyUSB0,4711,AA:BB:CC:00:00:01,done,done,\r\n"
                       "2026-03-01T14:06:10Z,/dev/ttyUSB1,,,flashing,failed,\"no answer, at 115200\"\r\n";
    text += stationLogLine({"2026-12-10T06:01:00Z", "/dev/ttyUSB0", "4711", "AA:BB:CC:00:00:01", "done", "done", "",
                            "bench 1", "Ana", "10c4:ea60", "7e7c03639a46", R"({"flashing":41230})"});
    const std::vector<PassRecord> passes = readStationLog(text);
    ASSERT_EQ(passes.size(), 3u);
    // The columns an older line lacks read as empty texts, except the durations, which read as
    // "{}".
    EXPECT_EQ(passes[0], (PassRecord{"2026-03-01T14:05:09Z", "", "", "/dev/ttyUSB0", "", "4711", "AA:BB:CC:00:00:01",
                                     "", "done", "done", "", "{}"}));
    EXPECT_EQ(passes[1], (PassRecord{"2026-03-01T14:06:10Z", "", "", "/dev/ttyUSB1", "", "", "", "", "failed",
                                     "flashing", "no answer, at 115200", "{}"}));
    EXPECT_EQ(passes[2].station, "bench 1");
    EXPECT_EQ(passes[2].durations, R"({"flashing":41230})");
}

// Whatever a line holds, the lines around it are read: never a crash, never a lost neighbour.
TEST(StationLogLine, SkipsLinesThatAreNoPass)
{
    // The first has seven fields, the last one empty, and the second has twelve. Both are valid,
    // so the cases below can lengthen the first or set either beside a bad line.
    const std::string a = "2026-03-01T14:05:09Z,p,A,,done,done,";
    const std::string b = "2026-03-01T14:05:10Z,p,B,,uploading,failed,x,s,o,ad,r,{}";
    // Seven fields are read, as are twelve or thirteen; six, eight and eleven are not. A quote
    // left open could swallow everything after it, yet the two passes on the next lines are still
    // expected, so reading must resume at the next line. The NUL case gives its length, 40 bytes,
    // because a string built from the bare literal would end at the NUL.
    const struct {
        const char *name;
        std::string text;
        std::string ids;
    } cases[] = {
        {"empty", "", ""},
        {"header alone", olderHeader, ""},
        {"LF line ends", a + "\n" + b + "\n", "A B"},
        {"no line end at the end", a + "\r\n" + b, "A B"},
        {"blank lines", "\r\n" + a + "\r\n\n\r\n" + b + "\r\n", "A B"},
        {"eight fields", a + ",x\r\n" + b + "\r\n", "B"},
        {"eleven fields", a + ",s,o,ad,r\r\n" + b + "\r\n", "B"},
        {"thirteen fields: a later program's", a + ",s,o,ad,r,{},later\r\n" + b + "\r\n", "A B"},
        {"six fields", "2026-03-01T14:05:09Z,p,C,,done,done\r\n" + b + "\r\n", "B"},
        {"a time that is none", "14:05,p,C,,done,done,\r\n" + b + "\r\n", "B"},
        {"a result that is none", "2026-03-01T14:05:09Z,p,C,,done,maybe,\r\n" + b + "\r\n", "B"},
        {"text after a closing quote", "2026-03-01T14:05:09Z,\"p\"x,C,,done,done,\r\n" + a + "\r\n", "A"},
        {"a quote that never closes", "2026-03-01T14:05:09Z,\"p,C,,done,done,\r\n" + a + "\r\n" + b + "\r\n",
         "A B"},
        {"cut inside a quoted field", a + "\r\n" + "2026-03-01T14:05:10Z,p,B,,uploading,failed,\"half", "A"},
        {"a quote inside a field is text", "2026-03-01T14:05:09Z,p,C\"D,,done,done,\r\n", "C\"D"},
        {"durations that are no object", "2026-03-01T14:05:09Z,p,E,,done,done,,s,o,ad,r,[1]\r\n", "E"},
        {"NUL bytes", std::string("2026-03-01T14:05:09Z,p,F\0G,,done,done,\r\n", 40), std::string("F\0G", 3)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(idsRead(c.text), c.ids) << c.name;
    // Durations that are an array do not cost the pass: the table above shows it is kept, and here
    // its durations are replaced by "{}".
    EXPECT_EQ(readStationLog("2026-03-01T14:05:09Z,p,E,,done,done,,s,o,ad,r,[1]\r\n").at(0).durations, "{}");
}
