// What every benchmark shares: its clocks, the median of its runs and the goal
// line it prints, `NAME: RATIO (goal <= G): met|missed`.
#pragma once

#include <ctime>
#include <vector>

namespace bench {

// Runs of each benchmark in one process; each goal line is the median of theirs.
constexpr int kRuns = 3;

double monotonicSeconds();
// CPU time of a clock (CLOCK_THREAD_CPUTIME_ID, CLOCK_PROCESS_CPUTIME_ID or another process's), in ms.
double cpuMs(clockid_t clock);

double median(std::vector<double> values);

// A run's ratio, or a failed measurement (not a number) when either side has no figure.
double ratio(double side, double peer);

// Prints the goal line from the median of the runs' ratios. When a run's measurement failed, or fewer than kRuns
// ran, the line prints no figure and fails. Returns whether it printed a figure.
bool reportGoal(const char *name, const std::vector<double> &ratios, double goal);

} // namespace bench
