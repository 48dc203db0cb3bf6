/*
 * Feeds hand-filled reports to the three renderers, reportJson, reportCsv and reportText, and
 * compares what comes back as text. Order, separators, line ends and rounding are therefore part
 * of what is tested. The figures are taken as given: no passes are read or counted here. One busy
 * shift goes through all three renderers, and a report without passes goes through the JSON and
 * the text.
 */
#include "passreporttext.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

// The figures agree with one another, as a counted report's would: 7 done, 2 failed and 1 stopped
// make the 10 passes, the hours 2 + 4 + 1 make the 7 done, and each failure list adds up to 2.
// Keep them so when changing one, and update the three expected texts with it.
PassReport shift()
{
    PassReport report;
    report.since = "2026-12-10T06:00:00Z";
    report.until = "2026-12-10T08:30:00Z";
    report.station = "B";
    report.passes = 10;
    report.done = 7;
    report.failed = 2;
    report.stopped = 1;
    report.firstPasses = 8;
    report.firstPassesDone = 7;
    report.doneLastHour = 3;
    report.doneByHour = {{"2026-12-10T06:00:00Z", 2}, {"2026-12-10T07:00:00Z", 4}, {"2026-12-10T08:00:00Z", 1}};
    report.failuresByStage = {{"uploading", 2}};
    // A key that starts with "=" would be read as a formula by a spreadsheet. Only the CSV puts an
    // apostrophe before it; JSON and text show it as it is.
    report.failuresByPort = {{"/dev/ttyUSB0", 1}, {"=cmd", 1}};
    // An adapter without a key stays empty in JSON and CSV and reads "unknown" in the text.
    report.failuresByAdapter = {{"", 2}};
    return report;
}

} // namespace

TEST(PassReportText, JsonHoldsTheReportsMembersInItsOrder)
{
    // The dump is compared as a string, so member order counts. A plain nlohmann::json object
    // sorts its keys and would put "done" first.
    EXPECT_EQ(reportJson(shift()).dump(),
              R"({"since":"2026-12-10T06:00:00Z","until":"2026-12-10T08:30:00Z","station":"B","passes":10,"done":7,)"
              R"("failed":2,"stopped":1,"firstPasses":8,"firstPassesDone":7,"doneLastHour":3,"doneByHour":[)"
              R"({"key":"2026-12-10T06:00:00Z","count":2},{"key":"2026-12-10T07:00:00Z","count":4},)"
              R"({"key":"2026-12-10T08:00:00Z","count":1}],"failuresByStage":[{"key":"uploading","count":2}],)"
              R"("failuresByPort":[{"key":"/dev/ttyUSB0","count":1},{"key":"=cmd","count":1}],)"
              R"("failuresByAdapter":[{"key":"","count":2}]})");
    EXPECT_EQ(reportJson(PassReport{}).dump(),
              R"({"since":"","until":"","station":"","passes":0,"done":0,"failed":0,"stopped":0,"firstPasses":0,)"
              R"("firstPassesDone":0,"doneLastHour":0,"doneByHour":[],"failuresByStage":[],"failuresByPort":[],)"
              R"("failuresByAdapter":[]})");
}

// Each row has three fields: the window and station leave the count empty, single figures leave
// the key empty. The last row ends with CR LF too.
TEST(PassReportText, CsvHasALinePerFigureAndNeverAFormula)
{
    EXPECT_EQ(reportCsv(shift()), "figure,key,count\r\n"
                                  "since,2026-12-10T06:00:00Z,\r\n"
                                  "until,2026-12-10T08:30:00Z,\r\n"
                                  "station,B,\r\n"
                                  "passes,,10\r\n"
                                  "done,,7\r\n"
                                  "failed,,2\r\n"
                                  "stopped,,1\r\n"
                                  "firstPasses,,8\r\n"
                                  "firstPassesDone,,7\r\n"
                                  "doneLastHour,,3\r\n"
                                  "doneByHour,2026-12-10T06:00:00Z,2\r\n"
                                  "doneByHour,2026-12-10T07:00:00Z,4\r\n"
                                  "doneByHour,2026-12-10T08:00:00Z,1\r\n"
                                  "failuresByStage,uploading,2\r\n"
                                  "failuresByPort,/dev/ttyUSB0,1\r\n"
                                  "failuresByPort,'=cmd,1\r\n"
                                  "failuresByAdapter,,2\r\n");
}

// Bars are scaled to the busiest hour: 4 boards get 40 marks, so 2 get 20 and 1 gets 10.
TEST(PassReportText, TextSaysTheYieldAndTheRates)
{
    // 7 done over the 2.5 hours from 06:00 to 08:30.
    EXPECT_EQ(reportText(shift()), "passes from 2026-12-10T06:00:00Z to 2026-12-10T08:30:00Z, station B\n"
                                   "first-pass yield 87.5% (7 of 8 first passes)\n"
                                   "boards per hour: 3 in the last hour, 2.8 over the shift\n"
                                   "passes: 10 (7 done, 2 failed, 1 stopped)\n"
                                   "done by hour (UTC):\n"
                                   "  2026-12-10 06:00   2 ####################\n"
                                   "  2026-12-10 07:00   4 ########################################\n"
                                   "  2026-12-10 08:00   1 ##########\n"
                                   "failures by stage: uploading 2\n"
                                   "failures by port: /dev/ttyUSB0 1, =cmd 1\n"
                                   "failures by adapter: unknown 2\n");
}

TEST(PassReportText, TextOfAnEmptyRecord)
{
    PassReport report;
    report.until = "2026-12-10T08:30:00Z";
    // The hour is padded to two digits, so 5 gives "2026-12-09T05:00:00Z".
    for (int h = 0; h < 24; ++h)
        report.doneByHour.push_back({"2026-12-09T" + std::string(h < 10 ? "0" : "") + std::to_string(h) + ":00:00Z", 0});
    const std::string text = reportText(report);
    // Only the part before the hour table is compared here. With no first passes there is nothing
    // to divide by, so a sentence stands in place of the percentage.
    EXPECT_EQ(text.substr(0, text.find("done by hour")),
              "passes from the first on record to 2026-12-10T08:30:00Z, every station\n"
              "first-pass yield: no first passes\n"
              "boards per hour: 0 in the last hour, 0.0 over the last 24 hours\n"
              "passes: 0 (0 done, 0 failed, 0 stopped)\n");
    EXPECT_NE(text.find("failures by stage: none\nfailures by port: none\nfailures by adapter: none\n"), std::string::npos);
}
