#pragma once

#include <string>

#include "sim_world.h"

namespace corvel::sim {

// The day's outcome as the runs print it: the invariant, the seed, the step, what was seen and the command that
// replays it; the last steps of the day's trace.
std::string describeFailure(const DayOptions& options, const DayResult& result, size_t traceLines = 12);

// The options of a day run by this program: the tills are this program too.
DayOptions dayOptions(uint64_t seed, int count = 40);

}  // namespace corvel::sim
