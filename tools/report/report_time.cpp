/*
 * Converts log times (milliseconds since 1601, in the log's local time) to text and back through
 * the Windows SYSTEMTIME and FILETIME conversions. Formatting goes through ToSystemTime, and
 * parsing builds a SYSTEMTIME and turns its FILETIME ticks back into milliseconds. No time-zone
 * conversion happens in either direction.
 */
#include "report/report_time.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

// FILETIME counts 100-nanosecond ticks, so one millisecond is 10000 ticks.
constexpr long long kTicksPerMs = 10000;

bool ToSystemTime(long long timeMs, SYSTEMTIME* time) {
  // Negative times have no FILETIME form, so callers print a placeholder or empty text instead.
  if (timeMs < 0) return false;
  unsigned long long ticks = static_cast<unsigned long long>(timeMs) * kTicksPerMs;
  FILETIME file;
  file.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  file.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ::FileTimeToSystemTime(&file, time) != FALSE;
}

}  // namespace

std::wstring LogTimeText(long long timeMs, bool withDate) {
  SYSTEMTIME time;
  if (!ToSystemTime(timeMs, &time)) return L"(unknown time)";
  wchar_t text[40];
  if (withDate) {
    std::swprintf(text, 40, L"%04u-%02u-%02u %02u:%02u:%02u.%03u", time.wYear, time.wMonth,
                  time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
  } else {
    std::swprintf(text, 40, L"%02u:%02u:%02u.%03u", time.wHour, time.wMinute, time.wSecond,
                  time.wMilliseconds);
  }
  return text;
}

std::string LogTimeIso(long long timeMs) {
  SYSTEMTIME time;
  if (!ToSystemTime(timeMs, &time)) return std::string();
  char text[40];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02u.%03u", time.wYear, time.wMonth,
                time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
  return text;
}

std::wstring DurationText(long long milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  wchar_t text[40];
  if (milliseconds < 1000) {
    std::swprintf(text, 40, L"%lld ms", milliseconds);
  } else if (milliseconds < 60000) {
    std::swprintf(text, 40, L"%.1f s", static_cast<double>(milliseconds) / 1000.0);
  } else if (milliseconds < 3600000) {
    // Whole minutes and truncated seconds: 185400 ms is 185 s, printed "3 min 05 s".
    long long seconds = milliseconds / 1000;
    std::swprintf(text, 40, L"%lld min %02lld s", seconds / 60, seconds % 60);
  } else {
    // Hours with truncated minutes: 3725000 ms is 62 minutes, printed "1 h 02 min".
    long long minutes = milliseconds / 60000;
    std::swprintf(text, 40, L"%lld h %02lld min", minutes / 60, minutes % 60);
  }
  return text;
}

bool ParseRunTime(const std::wstring& text, long long* timeMs, long long* precisionMs) {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  wchar_t separator = 0;
  int consumed = 0;
  // %n records how many characters the date, hour and minute took, so the rest can be checked for
  // seconds. %lc takes any single separator, which is checked next.
  int fields = std::swscanf(text.c_str(), L"%4u-%2u-%2u%lc%2u:%2u%n", &year, &month, &day,
                            &separator, &hour, &minute, &consumed);
  if (fields != 6 || (separator != L' ' && separator != L'T')) return false;
  // Without seconds the text names a whole minute, so the precision is 60000 ms. With seconds it
  // is 1000 ms.
  long long precision = 60000;
  // Anything after the minutes must be exactly ":SS". Any other remainder, even trailing spaces,
  // fails.
  if (static_cast<size_t>(consumed) < text.size()) {
    int more = 0;
    if (std::swscanf(text.c_str() + consumed, L":%2u%n", &second, &more) != 1 ||
        static_cast<size_t>(consumed + more) != text.size()) {
      return false;
    }
    precision = 1000;
  }
  SYSTEMTIME time = {};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  FILETIME file;
  // The clock fields are range-checked here, and SystemTimeToFileTime also fails on a date it
  // rejects, such as a month of 13.
  if (hour > 23 || minute > 59 || second > 59 || !::SystemTimeToFileTime(&time, &file)) {
    return false;
  }
  unsigned long long ticks =
      (static_cast<unsigned long long>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  *timeMs = static_cast<long long>(ticks / kTicksPerMs);
  *precisionMs = precision;
  return true;
}
