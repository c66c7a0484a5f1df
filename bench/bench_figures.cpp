/*
 * Clocks and statistics the benchmarks share, with NAN standing for a failed measurement: cpuMs
 * and median return it, ratio passes it on, and reportGoal then prints no figure.
 */
#include "bench/bench_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

double monotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double cpuMs(clockid_t clock)
{
    timespec t{};
    if (clock_gettime(clock, &t) != 0)
        return NAN;
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    // An even count takes the upper middle value, not an average: four runs give index 2.
    return values[values.size() / 2];
}

double ratio(double side, double peer)
{
    // A zero side is a valid ratio of 0; a zero peer has no finite one.
    if (!std::isfinite(side) || !std::isfinite(peer) || side < 0 || peer <= 0)
        return NAN;
    return side / peer;
}

bool reportGoal(const char *name, const std::vector<double> &ratios, double goal)
{
    // Checked before median, since a NAN would break the ordering std::sort relies on.
    const bool measured = int(ratios.size()) >= kRuns
                          && std::all_of(ratios.begin(), ratios.end(), [](double r) { return std::isfinite(r); });
    if (!measured) {
        std::printf("%s: no figure (goal <= %.2f): failed (a measurement failed)\n", name, goal);
        return false;
    }
    const double figure = median(ratios);
    std::printf("%s: %.2f (goal <= %.2f): %s\n", name, figure, goal, figure <= goal ? "met" : "missed");
    return true;
}

} // namespace bench
