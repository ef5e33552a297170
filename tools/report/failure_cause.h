// The one sentence up front of a failed run: its cause in words with the
// codes, and what to check first.
#pragma once

#include "report/run_log.h"
#include "report/run_story.h"
#include "report/story_builder.h"

// True when the run failed: it ended with exit code 0, or before its last
// line, or its command line was refused.
bool RunFailed(const RunLog& run, const StoryFacts& facts, const RunStory& story);

// Fills story->cause for a failed run.
void DescribeFailure(const RunLog& run, const StoryFacts& facts, const std::wstring& doing,
                     Phase phase, RunStory* story);
