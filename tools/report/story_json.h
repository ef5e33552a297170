// The report of one run as one JSON object for a fleet's log collector
// (docs/run-report.schema.json, schema_version 1): the same facts as the
// text, with each phase's duration and every code with its name.
#pragma once

#include <string>

#include "report/run_log.h"
#include "report/run_story.h"

// One line of JSON (no line break inside), UTF-8.
std::string StoryJsonLine(const RunStory& story, const RunLog& run);
