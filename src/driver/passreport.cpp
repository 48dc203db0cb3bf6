#include "passreport.h"

// PLACEHOLDER: replace with the real count.
PassReport passReport(const std::vector<PassRecord> &, const std::string &since, const std::string &until,
                      const std::string &station)
{
    PassReport report;
    report.since = since;
    report.until = until;
    report.station = station;
    return report;
}
