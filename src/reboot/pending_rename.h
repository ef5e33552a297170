// The Session Manager's pending file-rename list: is the deletion of the
// reboot marker still queued for the next boot?
#pragma once

#include <windows.h>

#include <cstddef>

extern const wchar_t kSessionManagerKey[];       // under HKEY_LOCAL_MACHINE
extern const wchar_t kPendingFileRenameValue[];  // "PendingFileRenameOperations"

// True when the pending file-rename list holds entryName: a string that
// begins with entryName (compared without regard to case) or that contains
// "InstRes.LST" (case-sensitive). An absent list holds nothing.
bool CheckForInstResPendingRenameEntry(LPCWSTR entryName);

// The walk over the multi-string: data holds chars wide characters (strings
// and their terminators); nothing beyond them is read.
bool MultiStringHasEntry(const wchar_t* data, size_t chars, LPCWSTR entryName);
