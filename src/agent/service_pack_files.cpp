/*
 * Checks that a service-pack file name is one plain name and joins it to the program folder in a
 * MAX_PATH buffer. It also deletes such files, treating a file that is already missing as deleted.
 */
#include "agent/service_pack_files.h"

#include <cwchar>

#include "agent/service_pack_log.h"
#include "platform/wide_string.h"

namespace {

// What a Windows file name cannot hold; "/" and "?" would also change the URL.
const wchar_t kRefusedCharacters[] = L"\\/:*?\"<>|";

}  // namespace

bool IsPlainFileName(const wchar_t* name) {
  if (name == nullptr || name[0] == L'\0') return false;
  if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) return false;
  for (const wchar_t* c = name; *c != L'\0'; ++c) {
    // Any character below space, or any refused character, makes the whole name invalid.
    if (*c < L' ' || std::wcschr(kRefusedCharacters, *c) != nullptr) return false;
  }
  return true;
}

bool BuildServicePackPath(const wchar_t* programFolder, const wchar_t* fileName, wchar_t* path) {
  if (path == nullptr) return false;
  // The path is emptied first and again on any failure, so a caller never sees a half-built path.
  // No separator is added between folder and name.
  path[0] = L'\0';
  if (!IsPlainFileName(fileName) || !CopyWide(path, MAX_PATH, programFolder) ||
      !AppendWide(path, MAX_PATH, fileName)) {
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
  SERVICE_PACK_ERROR(L"DeleteFile (%s) failed - Error Code (%lu).", path,
                     static_cast<unsigned long>(error));
}
