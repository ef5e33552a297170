// The service pack's files in the program folder: the manifest and the
// executable it names.
#pragma once

#include <windows.h>

#include "platform/plain_file_name.h"

// path = programFolder (ending in a backslash) + fileName, in a buffer of
// MAX_PATH characters. Fails, leaving an empty string, when fileName is not
// a plain file name or the path does not fit.
bool BuildServicePackPath(const wchar_t* programFolder, const wchar_t* fileName, wchar_t* path);

// Deletes a downloaded file (read-only or not); a file that is already gone
// is no failure. Other failures are logged with their Win32 error.
void DeleteServicePackFile(const wchar_t* path);
