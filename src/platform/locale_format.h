// Dates and times in the locale that the suite's resource module prescribes
// (vexres.dll: locale identifier, date mode, default date and time formats).
// These helpers log nothing; callers log a failure in their own words.
#pragma once

#include <windows.h>

// Remembers the folder of vexres.dll (at most MAX_PATH - 1 characters; a
// longer one is refused and leaves no folder).
BOOL SetResourceModuleFolder(LPCWSTR folder);

// Reads the locale strings from vexres.dll in that folder. Success is kept
// for the rest of the process; a failure is tried again at the next use.
BOOL LoadLocaleResources();

// Formats the date of time into buffer (size characters). A non-zero
// localeInfoType names the locale item used as the format. Otherwise, with
// date mode 1, format or (when null) the default date format is used; with
// any other date mode the locale's long-date format.
BOOL FormatLocalDate(const SYSTEMTIME* time, LPWSTR buffer, int size, LPCWSTR format,
                     LCTYPE localeInfoType);

// Formats the time of day with format or, when null, the default time format.
BOOL FormatLocalTime(const SYSTEMTIME* time, LPWSTR buffer, int size, LPCWSTR format);

// Test seam: forgets the loaded locale strings and the folder, as in a new
// process.
void ResetLocaleResourcesForTest();
