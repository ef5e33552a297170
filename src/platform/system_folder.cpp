/*
 * Builds the system folder path with a trailing backslash, and full paths of files in it by
 * appending a name. Failures after the arguments are checked leave an empty string in the buffer.
 */
#include "platform/system_folder.h"

#include "platform/wide_string.h"

BOOL GetSystemFolder(LPWSTR folder, DWORD size, DWORD* error) {
  // With nowhere to report the error, it fails without touching folder.
  if (error == nullptr) return FALSE;
  *error = ERROR_SUCCESS;
  if (folder == nullptr || size == 0) {
    *error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  folder[0] = L'\0';
  ::SetLastError(ERROR_SUCCESS);
  UINT length = ::GetSystemDirectoryW(folder, size);
  // When the buffer is too small, GetSystemDirectoryW returns the size needed including the
  // terminator, which is at least size. So length >= size means the folder did not fit.
  if (length == 0 || length >= size) {
    DWORD lastError = ::GetLastError();
    // A cut result may leave no error behind; it must not read as success.
    *error = lastError != ERROR_SUCCESS ? lastError : ERROR_INSUFFICIENT_BUFFER;
    folder[0] = L'\0';
    return FALSE;
  }
  // The backslash needs one more character: a folder of exactly size - 1 characters fails here.
  if (!AppendBackslash(folder, size)) {
    *error = ERROR_INSUFFICIENT_BUFFER;
    folder[0] = L'\0';
    return FALSE;
  }
  return TRUE;
}

BOOL GetSystemFilePath(LPCWSTR fileName, LPWSTR path, DWORD size) {
  if (fileName == nullptr || path == nullptr || size == 0) return FALSE;
  DWORD error = ERROR_SUCCESS;
  // The Win32 error is dropped; the caller sees only FALSE.
  if (!GetSystemFolder(path, size, &error)) return FALSE;
  if (!AppendWide(path, size, fileName)) {
    path[0] = L'\0';
    return FALSE;
  }
  return TRUE;
}
