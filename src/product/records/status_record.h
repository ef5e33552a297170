// The installation status record "INSTSTS.JSON" in the client agent root
// folder: the last failure as one JSON object for the console.
#pragma once

#include <windows.h>

extern const wchar_t kStatusRecordName[];

// The detail key of an error code, or null for a code that gets no record.
const char* FindStatusDetailKey(DWORD code);

// Writes {"app":1,"dt":...,"dtl":...,"ecd":code,"hr":...} for a code that has
// a detail key; true when a record was written.
bool WriteErrorLogInJson(DWORD code);

// Replaces the record file's content with text (without its terminator).
bool WriteInstallationInfoInInststs(const char* text);
