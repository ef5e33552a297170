/*
 * Names the six phases and sums how long a run spent in each, from the times of its events.
 */
#include "report/story_phases.h"

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::StartUp:
      return "start-up";
    case Phase::Download:
      return "download";
    case Phase::Checks:
      return "checks";
    case Phase::Installer:
      return "installer";
    case Phase::Actions:
      return "actions";
    case Phase::Report:
      return "report";
  }
  // Reached only by a value outside the enum.
  return "start-up";
}

std::array<long long, kPhaseCount> PhaseDurations(const RunStory& story) {
  std::array<long long, kPhaseCount> durations = {};
  const std::vector<StoryEvent>& events = story.events;
  for (size_t i = 0; i < events.size(); ++i) {
    long long next = i + 1 < events.size() ? events[i + 1].timeMs : story.endMs;
    long long span = next - events[i].timeMs;
    // Spans of zero or less add nothing. For example, events at 100 then 40 give the first event
    // no time.
    if (span > 0) durations[static_cast<size_t>(events[i].phase)] += span;
  }
  return durations;
}
