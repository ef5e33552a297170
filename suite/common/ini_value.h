// Reading and writing single INI values for the stand-ins. A value that is
// not there is told apart from an empty one.
#pragma once

#include <windows.h>

#include <string>

// False when the key (or the file or section) is not there; last error
// ERROR_NOT_FOUND.
bool ReadIniText(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                 std::wstring* value);
// A decimal number no larger than maximum. False when missing or not such a
// number (last error ERROR_NOT_FOUND or ERROR_INVALID_DATA).
bool ReadIniNumber(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                   DWORD maximum, DWORD* value);
// Writes the value; a file that does not exist yet is first created as
// UTF-16LE text so that any character survives. A null value deletes the key.
bool WriteIniText(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                  const wchar_t* value);
bool WriteIniNumber(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                    DWORD value);
// Parses a whole decimal text (digits only) no larger than maximum.
bool ParseDecimal(const std::wstring& text, DWORD maximum, DWORD* value);
