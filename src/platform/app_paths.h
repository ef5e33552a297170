// The protection product's folder as registered under App Paths.
#pragma once

#include <windows.h>

// Reads HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\Scanner.exe"
// value "Path". When it names the program's own folder (ignoring case, in
// the form GetModuleFolder gives or in its long form) that form is returned,
// else the registered text itself. Fails when the key, the value or the
// program folder cannot be read, or when the result does not fit size
// characters. Logs nothing.
BOOL GetProductFolderFromAppPaths(LPWSTR folder, DWORD size);
