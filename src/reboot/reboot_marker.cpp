#include "reboot/reboot_marker.h"

#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/wide_format.h"

const wchar_t kRebootMarkerName[] = L"InstRes.LST";
const wchar_t kRebootRequiredText[] = L"Reboot Required.";

static_assert(sizeof(kRebootRequiredText) == kRebootTextBytes, "marker text is 34 bytes");

bool GetRebootMarkerPath(LPWSTR path) {
  if (path == nullptr) return false;
  path[0] = L'\0';
  if (!GetModulePath(path)) return false;
  if (!JoinPath(path, MAX_PATH, path, kRebootMarkerName)) {
    path[0] = L'\0';
    return false;
  }
  return true;
}

bool BuildPendingRenameEntryName(LPCWSTR markerPath, LPWSTR entryName, size_t capacity) {
  if (markerPath == nullptr || entryName == nullptr || capacity == 0) return false;
  return FormatWide(entryName, capacity, L"\\??\\%s", markerPath) >= 0;
}
