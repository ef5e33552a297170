/*
 * Records when the build fetch started and ended and where the build came from, as keys in the
 * config folder's advanced-settings INI. The driver takes both times around its fetch and hands
 * them here with the source.
 */
#include "product/driver/download_timing.h"

#include <ctime>

#include "platform/module_path.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "run/log/log.h"

// _time64 gives whole seconds, so the result is always a multiple of 1000: 1,000 s gives
// 1,000,000.
INT64 CurrentTimeInMilliseconds() { return static_cast<INT64>(_time64(nullptr)) * 1000; }

bool SetAVBuildDownloadInfo(const INT64* start, const INT64* end, const DWORD* source) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (start == nullptr || end == nullptr || source == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  wchar_t path[MAX_PATH] = {};
  if (!GetConfigFolderPath(path)) {
    LOG_ERROR(L"GetConfigFolderPath failed.");
    return false;
  }
  // AppendWide fails when the joined path would not fit in MAX_PATH.
  if (!AppendWide(path, MAX_PATH, kAdvancedSettingsFile)) {
    LOG_ERROR(L"Path too long (%s).", path);
    return false;
  }
  LOG_INFO(L"Ini Path (%s)", path);

  // 32 characters hold any 64-bit number, which needs at most 20 digits and a sign.
  wchar_t text[32] = {};
  FormatWide(text, 32, L"%llu", static_cast<unsigned long long>(*start));
  // A failed write is only logged, and the function still returns true.
  if (!::WritePrivateProfileStringW(kAdvancedSettingsSection, L"avdlstart", text, path)) {
    LOG_ERROR(L"WritePrivateProfileString failed for KEY_AVDL_START.");
  }
  // An unknown source leaves any earlier "avdlurlsrc" value in the INI as it was.
  if (*source != kDownloadSourceUnknown) {
    FormatWide(text, 32, L"%d", static_cast<int>(*source));
    if (!::WritePrivateProfileStringW(kAdvancedSettingsSection, L"avdlurlsrc", text, path)) {
      LOG_ERROR(L"WritePrivateProfileString failed for KEY_AVDLURL_SRC.");
    }
  }
  // A build that was already present took no time to fetch.
  const INT64 endTime = *source == kDownloadSourcePresent ? *start : *end;
  // Example: source 0, start 5000, end 9000 writes "avdlend" as 5000.
  FormatWide(text, 32, L"%lld", static_cast<long long>(endTime));
  if (!::WritePrivateProfileStringW(kAdvancedSettingsSection, L"avdlend", text, path)) {
    LOG_ERROR(L"WritePrivateProfileString failed for KEY_AVDL_END.");
  }
  return true;
}
