// The error-number INI "vexabldn.ini" in the program folder: the install
// driver's last error code (section "ERROR") and the installer's result
// (section "INSTALL"), both under key "RESULT".
#pragma once

#include <windows.h>

extern const wchar_t kErrorNumberIniName[];

// Writes value in decimal under section and key. Failures are logged.
void WriteErrorNo(const wchar_t* section, const wchar_t* key, DWORD value);

// Deletes the file when it exists.
void DeleteErrorINIFile();
