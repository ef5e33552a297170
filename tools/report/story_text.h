// The report of one run for people: the outcome first (and, for a failure,
// its cause and what to check), then the job, where the time went, what was
// fetched and checked, the installer, the actions, the restart, what the
// agent was told, the whole story in order, and what the log does not tell.
#pragma once

#include <string>

#include "report/run_log.h"
#include "report/run_story.h"

std::wstring StoryText(const RunStory& story, const RunLog& run);
