#include "process/trust/held_file.h"

#include "run/log/log.h"

bool HeldFile::Open(const wchar_t* path, DWORD* error) {
  Release();
  DWORD ignored = ERROR_SUCCESS;
  if (error == nullptr) error = &ignored;
  *error = ERROR_SUCCESS;
  if (path == nullptr || path[0] == L'\0') {
    LOG_ERROR(L"Invalid Parameters.");
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // No FILE_SHARE_WRITE and no FILE_SHARE_DELETE: writes, renames and
  // deletion by anyone are refused while the handle is open. A process
  // started from the path opens the image for reading and executing, which
  // the share mode allows.
  ScopedHandle file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    *error = ::GetLastError();
    LOG_ERROR(L"CreateFile (%s) failed - Error Code (%lu).", path, *error);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!::GetFileInformationByHandle(file.get(), &information)) {
    *error = ::GetLastError();
    LOG_ERROR(L"GetFileInformationByHandle (%s) failed - Error Code (%lu).", path, *error);
    return false;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = ERROR_ACCESS_DENIED;
    LOG_ERROR(L"(%s) is a folder, not a program.", path);
    return false;
  }
  file_ = std::move(file);
  path_ = path;
  return true;
}

void HeldFile::Release() {
  file_.reset();
  path_.clear();
}
