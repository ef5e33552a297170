/*
 * Compares where an open handle really leads with what its path names. The path's folder is opened
 * and resolved, the last name is appended, and the result is compared without regard to case to
 * the handle's own resolved path.
 */
#include "platform/resolved_path.h"

#include <string>

#include "platform/scoped_types.h"

namespace {

// The full path of an open file or folder as the system resolves it (every
// link on the way followed), empty when it cannot be read.
std::wstring FinalPath(HANDLE object) {
  wchar_t path[MAX_PATH * 2] = {};
  const DWORD length = ::GetFinalPathNameByHandleW(object, path, MAX_PATH * 2,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // A result as large as the buffer is the size the call would need, so a path that long counts as
  // unreadable.
  if (length == 0 || length >= MAX_PATH * 2) return std::wstring();
  return std::wstring(path, length);
}

bool EqualNoCase(const std::wstring& first, const std::wstring& second) {
  return first.size() == second.size() &&
         ::CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool IsTheNamedEntry(HANDLE object, const wchar_t* path) {
  if (object == nullptr || object == INVALID_HANDLE_VALUE || path == nullptr) return false;
  // Trailing separators are dropped, but never below three characters, so "C:\" stays whole;
  // "C:\data\app\" becomes folder "C:\data\" and name "app".
  std::wstring asked = path;
  while (asked.size() > 3 && (asked.back() == L'\\' || asked.back() == L'/')) asked.pop_back();
  const size_t slash = asked.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash + 1 == asked.size()) return false;
  ScopedHandle folder(::CreateFileW(asked.substr(0, slash + 1).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) return false;
  std::wstring expected = FinalPath(folder.get());
  const std::wstring resolved = FinalPath(object);
  if (expected.empty() || resolved.empty()) return false;
  // The separator is added only when the resolved folder lacks one, so a path ending in a
  // backslash does not get a second one.
  if (expected.back() != L'\\') expected += L'\\';
  return EqualNoCase(resolved, expected + asked.substr(slash + 1));
}
