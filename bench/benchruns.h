#pragma once
#include <algorithm>
#include <chrono>
#include <cstdlib>

// How many times a benchmark repeats its work: `full` when scripts/bench.sh takes the figures
// (DAZ_BENCH_FULL set), a tenth in the short ctest runs of the sanitized test build.
inline int benchRuns(int full)
{
    return std::getenv("DAZ_BENCH_FULL") ? full : std::max(1, full / 10);
}

// The mean time of one `work()` over `rounds` rounds, in microseconds.
template <typename Work>
double microsecondsPer(int rounds, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}
