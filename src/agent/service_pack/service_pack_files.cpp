/*
 * Builds service-pack paths in the program folder and deletes downloaded files; a file that is
 * already gone counts as deleted.
 */
#include "agent/service_pack/service_pack_files.h"

#include <cwchar>

#include "agent/service_pack/service_pack_log.h"
#include "platform/plain_file_name.h"
#include "platform/wide_string.h"

bool BuildServicePackPath(const wchar_t* programFolder, const wchar_t* fileName, wchar_t* path) {
  if (path == nullptr) return false;
  // Cleared first, so the caller gets an empty string even when the name check fails before
  // anything is copied.
  path[0] = L'\0';
  if (!IsPlainFileName(fileName) || !CopyWide(path, MAX_PATH, programFolder) ||
      !AppendWide(path, MAX_PATH, fileName)) {
    // A failed append can leave part of the path behind, so it is cleared again.
    path[0] = L'\0';
    return false;
  }
  return true;
}

void DeleteServicePackFile(const wchar_t* path) {
  ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  if (::DeleteFileW(path)) return;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
  VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR,
              L"DeleteFile (%s) failed - Error Code (%lu).", path,
              static_cast<unsigned long>(error));
}
