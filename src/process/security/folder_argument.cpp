/*
 * Checks a folder argument and strips its trailing backslashes, stopping at three characters to
 * keep a drive root.
 */
#include "process/security/folder_argument.h"

#include "run/log/log.h"

bool TakeFolderArgument(const char* caller, const wchar_t* folder, std::wstring* path,
                        DWORD* error) {
  *error = ERROR_SUCCESS;
  if (folder == nullptr || folder[0] == L'\0') {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"Invalid Parameters.");
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  *path = folder;
  while (path->size() > 3 && path->back() == L'\\') path->pop_back();
  return true;
}
