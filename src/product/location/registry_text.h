// Reading a registry string value into a fixed buffer.
#pragma once

#include <windows.h>

// Reads value name of key into text (capacity characters). Returns
// ERROR_SUCCESS, the error of RegQueryValueExW, ERROR_INVALID_DATATYPE for a
// value that is no string, or ERROR_MORE_DATA when the text and its
// terminator do not fit. text is always terminated. Logs nothing.
LONG QueryRegistryText(HKEY key, const wchar_t* name, wchar_t* text, DWORD capacity);
