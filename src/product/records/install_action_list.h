// The install-action list "InstAct.lst" in the client agent folder: one
// 400-byte record per install step, each a time-stamped line of UTF-16LE text
// (at most 199 characters, then zero bytes).
#pragma once

#include <windows.h>

constexpr DWORD kInstallActionRecordSize = 400;
constexpr size_t kInstallActionLineMax = kInstallActionRecordSize / sizeof(wchar_t) - 1;

extern const wchar_t kInstallActionListName[];

// Appends the time-stamped text of action (texts from the program folder's
// vexres.dll, product name from its scanchk.dat). False only when the
// program folder cannot be determined.
bool WriteErrorLog(DWORD action);

// Appends line as one record; a longer line keeps its first 199 characters.
// Failures are logged.
void WriteInstallationInfo(WORD action, const wchar_t* line);
