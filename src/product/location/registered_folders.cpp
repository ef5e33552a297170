/*
 * Reads the "Path" value of an App Paths key under HKEY_LOCAL_MACHINE into a caller's buffer, for
 * the scanner (in the process's default view or, on request, the 64-bit view) and for the client
 * agent service. Each function empties the buffer before touching the registry, so it is empty
 * after every failure, and logs the step that failed. The text is read through QueryRegistryText,
 * which keeps the result terminated within the given capacity.
 */
#include "product/location/registered_folders.h"

#include "platform/scoped_types.h"
#include "platform/wide_string.h"
#include "prodver.h"
#include "product/location/registry_text.h"
#include "platform/system_message.h"
#include "run/log/log.h"

const wchar_t kScannerAppPathsKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Scanner.exe";
const wchar_t kAgentAppPathsKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VEXASRVC.EXE";

namespace {

const wchar_t kPathValue[] = L"Path";

}  // namespace

bool GetCVPath(wchar_t* folder) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (folder == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  // Emptied first so a caller that ignores the return value still sees an empty string on every
  // failure path below.
  folder[0] = L'\0';
  ScopedRegKey key;
  LONG result =
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kScannerAppPathsKey, 0, KEY_QUERY_VALUE, key.address());
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegOpenKeyEx failed - errorcode(%s).", SystemMessageText(result).c_str());
    return false;
  }
  // Read into a local buffer and copied only after success, so folder receives nothing from a
  // failed query.
  wchar_t value[kRegisteredFolderSize];
  result = QueryRegistryText(key.get(), kPathValue, value, kRegisteredFolderSize);
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegQueryValueEx failed - errorcode(%s).", SystemMessageText(result).c_str());
    return false;
  }
  key.reset();
  CopyWide(folder, kRegisteredFolderSize, value);
  return true;
}

bool GetCVPathEx(wchar_t* folder, DWORD capacityBytes, bool view64) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // The byte capacity becomes characters by rounding down; 1024 bytes give 512 characters, and
  // fewer than 2 bytes give 0, which is rejected.
  const DWORD capacity = capacityBytes / sizeof(wchar_t);
  if (folder == nullptr || capacity == 0) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  folder[0] = L'\0';
  ScopedRegKey key;
  // KEY_WOW64_64KEY lets a 32-bit process read the 64-bit registry view; without it the open uses
  // the process's own view.
  const REGSAM access = view64 ? (KEY_QUERY_VALUE | KEY_WOW64_64KEY) : KEY_QUERY_VALUE;
  LONG result = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kScannerAppPathsKey, 0, access, key.address());
  if (result != ERROR_SUCCESS) {
    if (view64) {
      LOG_ERROR(L"GetCVPath(): RegOpenKeyEx() failed for 64 Error(%u)",
                static_cast<unsigned>(result));
    } else {
      LOG_ERROR(L"GetCVPath(): RegOpenKeyEx() failed Error(%u)", static_cast<unsigned>(result));
    }
    return false;
  }
  // Unlike GetCVPath this reads straight into folder, relying on QueryRegistryText to leave it
  // empty when the query fails.
  result = QueryRegistryText(key.get(), kPathValue, folder, capacity);
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"GetCVPath(): RegQueryValueEx() failed for Path Error(%u)",
              static_cast<unsigned>(result));
    return false;
  }
  return true;
}

bool GetCVClientAgentPath(wchar_t* folder) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (folder == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  folder[0] = L'\0';
  wchar_t keyPath[kRegisteredFolderSize] = {};
  // The mapped key path is tried first; when mapping fails the App Paths key is used unchanged
  // rather than giving up.
  if (!MapRegistryKeyPath(kAgentAppPathsKey, keyPath, kRegisteredFolderSize)) {
    LOG_WARN(L"MapRegistryKeyPath failed - errorcode(%d).", static_cast<int>(::GetLastError()));
    CopyWide(keyPath, kRegisteredFolderSize, kAgentAppPathsKey);
  }
  ScopedRegKey key;
  LONG result = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, key.address());
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegOpenKeyEx (%s) failed - errorMsg(%s).", keyPath,
              SystemMessageText(result).c_str());
    return false;
  }
  wchar_t value[kRegisteredFolderSize];
  result = QueryRegistryText(key.get(), kPathValue, value, kRegisteredFolderSize);
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegQueryValueEx failed - errorMsg(%s).", SystemMessageText(result).c_str());
    LOG_ERROR(L"failed.");
    return false;
  }
  key.reset();
  CopyWide(folder, kRegisteredFolderSize, value);
  return true;
}
