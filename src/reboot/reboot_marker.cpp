#include "reboot/reboot_marker.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>

#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/scoped_types.h"
#include "platform/wide_format.h"
#include "run/log/log.h"

const wchar_t kRebootMarkerName[] = L"InstRes.LST";
const wchar_t kRebootRequiredText[] = L"Reboot Required.";

// Ties the text's 17 wide characters, terminator included, to the 34-byte field the marker stores.
static_assert(sizeof(kRebootRequiredText) == kRebootTextBytes, "marker text is 34 bytes");

bool GetRebootMarkerPath(LPWSTR path) {
  if (path == nullptr) return false;
  path[0] = L'\0';
  if (!GetModulePath(path)) return false;
  // On failure the path is cleared, so callers never see a half-built path.
  if (!JoinPath(path, MAX_PATH, path, kRebootMarkerName)) {
    path[0] = L'\0';
    return false;
  }
  return true;
}

bool BuildPendingRenameEntryName(LPCWSTR markerPath, LPWSTR entryName, size_t capacity) {
  if (markerPath == nullptr || entryName == nullptr || capacity == 0) return false;
  // A negative result from FormatWide counts as failure.
  return FormatWide(entryName, capacity, L"\\??\\%s", markerPath) >= 0;
}

bool ReadRebootMarker(LPCWSTR markerPath, int* installationResult) {
  ScopedCrtFile marker(_wfopen(markerPath, L"rb"));
  if (!marker) {
    LOG_INFO(L"Reboot not required. Exit.");
    return false;
  }
  // One spare character keeps the text terminated whatever the file holds.
  wchar_t text[kRebootTextBytes / sizeof(wchar_t) + 1] = {};
  if (std::fread(text, 1, kRebootTextBytes, marker.get()) != kRebootTextBytes) {
    LOG_ERROR(L"_read failed - Error Code (%d).", errno);
    LOG_INFO(L"Reboot not required. Exit.");
    return false;
  }
  INT32 code = 0;
  if (std::fread(&code, 1, sizeof(code), marker.get()) != sizeof(code)) {
    LOG_ERROR(L"_read 2 failed - Error Code (%d).", errno);
    LOG_INFO(L"Reboot not required. Exit.");
    return false;
  }
  // The file is closed before the comparison, and *installationResult is written only when the
  // text matches.
  marker.reset();
  if (_wcsicmp(text, kRebootRequiredText) != 0) {
    LOG_INFO(L"String compare failed. So reboot is not required. Exit.");
    return false;
  }
  *installationResult = code;
  return true;
}
