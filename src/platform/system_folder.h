// The system folder and full paths of files in it. System libraries are
// loaded only by such full paths.
#pragma once

#include <windows.h>

// GetSystemDirectoryW with a trailing backslash, into size characters.
// On failure *error holds the Win32 error (ERROR_INSUFFICIENT_BUFFER when
// the folder does not fit). Logs nothing.
BOOL GetSystemFolder(LPWSTR folder, DWORD size, DWORD* error);

// GetSystemFolder followed by fileName. Logs nothing.
BOOL GetSystemFilePath(LPCWSTR fileName, LPWSTR path, DWORD size);
