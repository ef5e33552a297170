/*
 * Builds the stamp at the start of an action line from the locale's date and time, and falls back
 * to fixed numeric fields when the locale formatting fails.
 */
#include "product/records/action_time_stamp.h"

#include "platform/locale_format.h"
#include "platform/wide_format.h"

namespace {

constexpr int kPartSize = 50;

}  // namespace

bool FormatActionTimeStamp(const SYSTEMTIME& time, wchar_t* stamp, size_t capacity) {
  wchar_t date[kPartSize] = {};
  wchar_t clock[kPartSize] = {};
  // Each locale part gets at most 50 characters, and a failure at any of the three steps switches
  // to the fallback.
  if (FormatLocalDate(&time, date, kPartSize, nullptr, 0) &&
      FormatLocalTime(&time, clock, kPartSize, nullptr) &&
      FormatWide(stamp, capacity, L"%s[%s]", date, clock) >= 0) {
    return true;
  }
  // The fallback overwrites whatever was written before. For example, day 5, month 3 at 9:07:03
  // gives "05 03 " then the year, then " [09:07:03] ".
  FormatWide(stamp, capacity, L"%02d %02d %d [%02d:%02d:%02d] ", time.wDay, time.wMonth, time.wYear,
             time.wHour, time.wMinute, time.wSecond);
  return false;
}
