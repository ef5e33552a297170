#include "platform/module_path.h"

#include <cwchar>

#include "platform/file_paths.h"
#include "platform/wide_string.h"

BOOL GetModulePath(LPWSTR path) {
  if (path == nullptr) return FALSE;
  wchar_t folder[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameW(nullptr, folder, MAX_PATH);
  // A name that filled the buffer was cut: a folder derived from it is wrong.
  if (length == 0 || length >= MAX_PATH) return FALSE;
  wchar_t* lastSlash = std::wcsrchr(folder, L'\\');
  if (lastSlash == nullptr) return FALSE;
  lastSlash[1] = L'\0';

  wchar_t shortFolder[MAX_PATH] = {};
  DWORD shortLength = ::GetShortPathNameW(folder, shortFolder, MAX_PATH);
  const wchar_t* result = (shortLength != 0 && shortLength < MAX_PATH) ? shortFolder : folder;
  return CopyWide(path, MAX_PATH, result) ? TRUE : FALSE;
}

BOOL GetModuleFolder(LPWSTR path, DWORD size) {
  if (path == nullptr || size == 0) return FALSE;
  path[0] = L'\0';
  ::SetLastError(ERROR_SUCCESS);
  DWORD length = ::GetModuleFileNameW(nullptr, path, size);
  if (length == 0) return FALSE;
  // The name filled the whole buffer: it was cut (ERROR_INSUFFICIENT_BUFFER,
  // or no error at all on older Windows).
  if (length >= size) {
    path[0] = L'\0';
    return FALSE;
  }
  wchar_t* lastSlash = std::wcsrchr(path, L'\\');
  if (lastSlash == nullptr) {
    path[0] = L'\0';
    return FALSE;
  }
  lastSlash[1] = L'\0';
  return TRUE;
}

BOOL GetConfigFolderPath(LPWSTR path) {
  if (path == nullptr) return FALSE;
  wchar_t folder[MAX_PATH] = {};
  if (!GetModulePath(folder)) return FALSE;
  if (!JoinPath(folder, MAX_PATH, folder, L"config\\")) return FALSE;
  return CopyWide(path, MAX_PATH, folder) ? TRUE : FALSE;
}
