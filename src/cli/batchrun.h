#pragma once
// Runs a batch of board passes on the command line and prints them as they go: upload's
// result lines, or provision's line per stage change, then the summary table. A pass that
// uploads with stages (provision) also says what the line knew of its board, and the work's
// recipe fingerprint and operator.
#include <string>

class StationBatch;

namespace batchrun {

enum class Style {
    upload,    // a line (or JSON object) per port as it ends; one port prints as it always did
    stages,    // a line (or JSON object) per port and stage change, then the table with stages
};

struct Printing {
    std::string command;  // the name on stderr lines
    Style style = Style::upload;
    bool json = false;
    bool sharedRegistry = false;  // a shared registry is set: say once how many records wait
};

// Starts every pass of `batch` and returns when all have ended and their shared registry
// records have gone or wait in the outbox (at most a minute more); the exit status: 0 all
// completed and recorded, 1 one did not complete, 3 all completed but one is not in data.json
// or the shared registry refused its record (`recordedMatters` false: 0 or 1 only).
int run(StationBatch &batch, const Printing &printing, bool recordedMatters = true);

} // namespace batchrun
