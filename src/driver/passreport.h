#pragma once
#include "passrecord.h"

#include <string>
#include <vector>

// A figure per key: a stage, a port, an adapter or an hour.
struct PassCount {
    std::string key;
    int count = 0;
    bool operator==(const PassCount &) const = default;
};

// The line's yield over a window of passes, the same whether it is counted from a station's
// log or by the registry's server.
//
// A first pass is a board's first pass on record, over all of the record (not only the
// window): no earlier pass holds its device id. A pass whose board never gave an id is a
// first pass too (a board that came in and failed). First-pass yield is the first passes
// done over all first passes.
struct PassReport {
    std::string since;    // the window's start (UTC text); "" from the first pass on record
    std::string until;    // its end: the moment the report was made
    std::string station;  // "" for every station
    int passes = 0;
    int done = 0;
    int failed = 0;
    int stopped = 0;
    int firstPasses = 0;
    int firstPassesDone = 0;
    // Boards done in the hour up to `until`: after until - 1 h, up to until itself.
    int doneLastHour = 0;
    // Boards done in each UTC hour ("2026-12-10T14:00:00Z"), oldest first, every hour of the
    // window's last 24 (zeros included) up to the hour of `until`: from the hour of `since`
    // when that is later.
    std::vector<PassCount> doneByHour;
    // Failed passes (not stopped ones) by the stage they failed in, their port and their
    // adapter: most first, then by key.
    std::vector<PassCount> failuresByStage;
    std::vector<PassCount> failuresByPort;
    std::vector<PassCount> failuresByAdapter;
    bool operator==(const PassReport &) const = default;
};

// The report of `passes` (any order) from `since` ("" for all) up to `until`, both included,
// of `station` ("" for all). A pass whose time cannot be read is in no window, and nothing is
// counted when `since` or `until` cannot be read.
PassReport passReport(const std::vector<PassRecord> &passes, const std::string &since, const std::string &until,
                      const std::string &station);
