#pragma once
#include <algorithm>
#include <cstdlib>

// How many times a benchmark repeats its work: `full` when scripts/bench.sh takes the figures
// (DAZ_BENCH_FULL set), a tenth in the short ctest runs of the sanitized test build.
inline int benchRuns(int full)
{
    return std::getenv("DAZ_BENCH_FULL") ? full : std::max(1, full / 10);
}
