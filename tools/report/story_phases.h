// Where the time of a run went: the six phases in their order, each with the
// time the run spent in it (0 for a phase it did not reach).
#pragma once

#include <array>

#include "report/run_story.h"

constexpr size_t kPhaseCount = 6;

// "start-up", "download", "checks", "installer", "actions", "report".
const char* PhaseName(Phase phase);

// The time spent in each phase, indexed by the phase's number: the span from
// each event to the next (the last to the end of the run) counts for the
// phase of the event, so a run that goes back to a phase counts both spans.
std::array<long long, kPhaseCount> PhaseDurations(const RunStory& story);
