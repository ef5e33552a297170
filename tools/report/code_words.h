// A code as the report shows it: its number with its name and meaning from
// the code table, or the bare number said to be unknown.
#pragma once

#include <windows.h>

#include <string>

#include <json/json.h>
#include "run/report/code_table.h"

// "525 BUILD_DOWNLOAD_FAILED: No case could fetch the manifest" (no full
// stop, so that it can stand inside a sentence) or
// "612 (a code this report does not know)".
std::wstring CodeWords(CodeKind kind, DWORD value);

// {"kind", "value", "name", "meaning"}; name and meaning null when unknown.
Json::Value CodeJson(CodeKind kind, DWORD value);
