// What the log of a run does not tell, in plain words: lines an older
// version did not write, lines the log level left out.
#pragma once

#include "report/run_log.h"
#include "report/run_story.h"
#include "report/story_builder.h"

void NoteMissingLines(const RunLog& run, const StoryFacts& facts, RunStory* story);

// What the program folder holds now, for the last run.
void AddFolderFiles(const FolderFiles& files, RunStory* story);
