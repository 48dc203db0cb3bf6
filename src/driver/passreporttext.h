#pragma once
#include "passreport.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

// The report as a JSON object whose members are PassReport's, in its order: "since",
// "until", "station" (texts), the counts, and the lists of figures as arrays of
// {"key","count"}.
nlohmann::ordered_json reportJson(const PassReport &report);

// The report as CSV (RFC 4180, as the history export: fields quoted and neutralised, lines
// ended by CR LF): the header "figure,key,count", then one line per figure: the window
// ("since,TIME," "until,TIME," "station,NAME,"), a count ("done,,9"), or one of a list
// ("doneByHour,2026-12-10T14:00:00Z,3", "failuresByPort,/dev/ttyUSB0,2").
std::string reportCsv(const PassReport &report);

// The report as a person reads it, one line each, ended by "\n":
//   first-pass yield 87.5% (7 of 8 first passes)
//   boards per hour: 12 in the last hour, 9.4 over the shift
// then the passes, the boards done in each hour and the failures by stage, port and adapter.
// The texts of stations, ports and stages are as recorded: a terminal needs them escaped.
std::string reportText(const PassReport &report);
