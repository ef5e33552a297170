// Reading a 32-bit number from the registry.
#pragma once

#include <windows.h>

// Reads valueName of root\subKey (the process's own registry view) into
// *value. Only a REG_DWORD of exactly four bytes counts; anything else fails
// with ERROR_INVALID_DATATYPE. On failure *error holds the Win32 error of the
// open or the query and *value is left as it was. Logs nothing.
BOOL GetRegDWORDValue(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* value, LONG* error);
