#include "process/security/folder_removal.h"

#include <string>

#include "platform/resolved_path.h"
#include "platform/scoped_types.h"
#include "process/security/folder_argument.h"
#include "run/log/log.h"

namespace {

FileAttributesFn g_testFileAttributes = nullptr;

DWORD AttributesOf(const std::wstring& path) {
  return g_testFileAttributes != nullptr ? g_testFileAttributes(path.c_str())
                                         : ::GetFileAttributesW(path.c_str());
}

void Remember(DWORD* error, DWORD failure) {
  if (*error == ERROR_SUCCESS) *error = failure;
}

// Removes the link itself: a folder link with RemoveDirectory, a file link
// with DeleteFile; neither touches what the link points at.
void RemoveLink(const std::wstring& path, DWORD attributes, DWORD* error) {
  LOG_WARN(L"(%s) is a link (attributes 0x%08lX): the link is removed, not entered.", path.c_str(),
           attributes);
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                           ? ::RemoveDirectoryW(path.c_str()) != FALSE
                           : ::DeleteFileW(path.c_str()) != FALSE;
  if (!removed) {
    const DWORD failure = ::GetLastError();
    LOG_ERROR(L"Removing the link (%s) failed - Error Code (%lu).", path.c_str(), failure);
    Remember(error, failure);
  }
}

void RemoveFile(const std::wstring& path, DWORD* error) {
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!::DeleteFileW(path.c_str())) {
    const DWORD failure = ::GetLastError();
    LOG_ERROR(L"DeleteFile (%s) failed - Error Code (%lu).", path.c_str(), failure);
    Remember(error, failure);
  }
}

// Whether a folder resolves to its own name in its parent: a link that the
// system shows without the reparse attribute (Wine shows a Unix symbolic
// link as its target) leads elsewhere and is not entered either.
bool ResolvesToItself(const std::wstring& folder) {
  ScopedHandle handle(::CreateFileW(
      folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return handle && IsTheNamedEntry(handle.get(), folder.c_str());
}

// folder has no trailing backslash and is known to be a real folder.
void RemoveRealFolder(const std::wstring& folder, DWORD* error);

void RemoveEntry(const std::wstring& path, DWORD* error) {
  // Read again by path rather than taken from the listing: what counts is
  // what is there now.
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD failure = ::GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) return;
    LOG_ERROR(L"GetFileAttributes (%s) failed - Error Code (%lu).", path.c_str(), failure);
    Remember(error, failure);
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !ResolvesToItself(path))) {
    RemoveLink(path, attributes, error);
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RemoveRealFolder(path, error);
  } else {
    RemoveFile(path, error);
  }
}

void RemoveRealFolder(const std::wstring& folder, DWORD* error) {
  WIN32_FIND_DATAW entry;
  ScopedFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (find) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      RemoveEntry(folder + L"\\" + name, error);
    } while (::FindNextFileW(find.get(), &entry));
  }
  find.reset();
  ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_DIRECTORY);
  if (!::RemoveDirectoryW(folder.c_str())) {
    const DWORD failure = ::GetLastError();
    LOG_ERROR(L"RemoveDirectory (%s) failed - Error Code (%lu).", folder.c_str(), failure);
    Remember(error, failure);
  }
}

}  // namespace

ScopedFileAttributesForTest::ScopedFileAttributesForTest(FileAttributesFn read)
    : ScopedOverride(g_testFileAttributes, read) {}

bool RemoveFolderTree(const wchar_t* folder, DWORD* error) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  DWORD ignored = ERROR_SUCCESS;
  if (error == nullptr) error = &ignored;
  std::wstring path;
  if (!TakeFolderArgument(__func__, folder, &path, error)) return false;
  RemoveEntry(path, error);
  if (*error != ERROR_SUCCESS) {
    LOG_ERROR(L"(%s) was not removed whole - Error Code (%lu).", path.c_str(), *error);
    return false;
  }
  return true;
}
