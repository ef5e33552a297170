// The time stamp at the start of every install-action line.
#pragma once

#include <windows.h>

#include <cstddef>

// Writes the locale date, "[", the locale time and "]" into stamp (capacity
// characters). When the locale cannot format either part, writes the
// fallback "dd mm yyyy [hh:mm:ss] " instead and returns false; the stamp is
// usable either way. Logs nothing.
bool FormatActionTimeStamp(const SYSTEMTIME& time, wchar_t* stamp, size_t capacity);
