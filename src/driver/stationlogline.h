#pragma once
#include "passrecord.h"

#include <string>
#include <string_view>
#include <vector>

// One line of the station log (CSV, RFC 4180 like the history export: fields quoted when
// needed, a field that a spreadsheet would run as a formula neutralised, lines ended by
// CR LF). Ids, MACs and reasons are whatever a device or a flasher said: they are data.
struct StationLogEntry {
    std::string time;       // 2026-03-01T14:05:09Z
    std::string port;
    std::string deviceid;
    std::string macaddress;
    std::string stage;      // the stage reached: "done" or the stage the pass failed in
    std::string result;     // "done", "failed" or "stopped" (by the operator)
    std::string reason;     // why it failed, and what else the technician must know
    // Added after the first seven, so readers of the older lines go on reading them.
    std::string station;
    std::string operatorName;
    std::string adapter;    // vendor:product
    std::string recipe;     // the recipe's fingerprint
    std::string durations;  // compact JSON: milliseconds per stage
};

// "time,port,deviceid,macaddress,stage,result,reason,station,operator,adapter,recipe,durations"
// and its line end.
std::string stationLogHeader();
std::string stationLogLine(const StationLogEntry &entry);

// The passes of a station log's text in file order: lines of the first seven fields (older
// programs) and of all twelve. The header, blank lines and lines that cannot be read are
// skipped; a field a spreadsheet would have run is read back as it was written.
std::vector<PassRecord> readStationLog(std::string_view text);
