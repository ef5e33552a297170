/*
 * Answers existence questions through file attributes and builds folder-plus-name paths in caller
 * buffers; a null path counts as nothing there, without asking Windows.
 */
#include "platform/file_paths.h"

#include <windows.h>

#include <cwchar>

namespace {

DWORD Attributes(const wchar_t* path) {
  return path != nullptr ? ::GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool PathExists(const wchar_t* path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool FileExists(const wchar_t* path) {
  DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FolderExists(const wchar_t* path) {
  DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool JoinPath(wchar_t* out, size_t capacity, const wchar_t* folder, const wchar_t* name) {
  if (out == nullptr || capacity == 0) return false;
  if (folder == nullptr || name == nullptr) {
    out[0] = L'\0';
    return false;
  }
  size_t folderLength = std::wcslen(folder);
  size_t nameLength = std::wcslen(name);
  // An empty folder gets no separator, so the result is name alone; "C:\" gets none either.
  bool separator = folderLength > 0 && folder[folderLength - 1] != L'\\';
  size_t length = folderLength + (separator ? 1 : 0) + nameLength;
  // length counts no terminator: "C:\a" (4) plus 1 plus "b.txt" (5) is 10, so capacity must be at
  // least 11.
  if (length >= capacity) {
    out[0] = L'\0';
    return false;
  }
  // out may be folder itself; name is copied after folder has been placed.
  if (out != folder) std::wmemmove(out, folder, folderLength);
  if (separator) out[folderLength] = L'\\';
  std::wmemmove(out + folderLength + (separator ? 1 : 0), name, nameLength);
  out[length] = L'\0';
  return true;
}
