/*
 * Reads the path registered under App Paths and hands back the program's own folder spelling when
 * both name the same place, else the registered text. GetModuleFolder supplies the running folder
 * and ReadRegisteredPath the registered text; the case-blind match is tried on the folder as
 * given, then on its long form, so an 8.3 spelling still matches.
 */
#include "platform/app_paths.h"

#include <cwchar>

#include "platform/module_path.h"
#include "platform/scoped_types.h"
#include "platform/wide_string.h"

namespace {

const wchar_t kScannerAppPathsKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Scanner.exe";

// Reads a string value into text (MAX_PATH characters). A value of another
// type, or one with no room left for its terminator, is refused.
bool ReadRegisteredPath(wchar_t* text) {
  ScopedRegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kScannerAppPathsKey, 0, KEY_QUERY_VALUE, key.address()) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0;
  // Counted in bytes, not characters: MAX_PATH wide characters, so the query cannot write past
  // text.
  DWORD bytes = MAX_PATH * sizeof(wchar_t);
  if (::RegQueryValueExW(key.get(), L"Path", nullptr, &type, reinterpret_cast<BYTE*>(text),
                         &bytes) != ERROR_SUCCESS) {
    return false;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  size_t chars = bytes / sizeof(wchar_t);
  // Registry strings need not end in a terminator; one that does is used as is, e.g. 10 bytes are
  // 5 characters with text[4] zero.
  if (chars > 0 && text[chars - 1] == L'\0') return true;
  if (chars >= MAX_PATH) return false;  // stored without terminator and fills the buffer
  text[chars] = L'\0';
  return true;
}

}  // namespace

BOOL GetProductFolderFromAppPaths(LPWSTR folder, DWORD size) {
  if (folder == nullptr || size == 0) return FALSE;
  folder[0] = L'\0';
  wchar_t moduleFolder[MAX_PATH] = {};
  if (!GetModuleFolder(moduleFolder, MAX_PATH)) return FALSE;

  wchar_t registered[MAX_PATH] = {};
  if (!ReadRegisteredPath(registered)) return FALSE;

  if (_wcsicmp(registered, moduleFolder) == 0) {
    return CopyWide(folder, size, moduleFolder) ? TRUE : FALSE;
  }
  wchar_t longFolder[MAX_PATH] = {};
  // Zero means failure, and a value of MAX_PATH or more is the size that was needed, so the long
  // form did not fit.
  DWORD length = ::GetLongPathNameW(moduleFolder, longFolder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return FALSE;
  const wchar_t* result = _wcsicmp(registered, longFolder) == 0 ? longFolder : registered;
  return CopyWide(folder, size, result) ? TRUE : FALSE;
}
