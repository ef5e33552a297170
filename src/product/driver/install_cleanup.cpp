/*
 * Deletes the program folder's clean.exe, but only after a run that fetched its build.
 */
#include "product/driver/install_cleanup.h"

#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "run/log/log.h"

void CleanUp(const wchar_t* buildName, BYTE downloaded) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // A zero flag, as for a build already present, deletes nothing.
  if (!downloaded) {
    LOG_WARN(L"Files are NOT downloaded from server. DONT Delete it");
    return;
  }
  LOG_INFO(L"Files are downloaded from server. Delete it");
  wchar_t cleaner[MAX_PATH] = {};
  if (!GetModulePath(cleaner)) {
    LOG_ERROR(L"Invalid Parameters.");
    return;
  }
  // JoinPath writes over its own input; the file is deleted only when the path fits and the file
  // exists, so a missing file logs nothing.
  if (JoinPath(cleaner, MAX_PATH, cleaner, L"clean.exe") && PathExists(cleaner) &&
      !::DeleteFileW(cleaner)) {
    LOG_ERROR(L"DeleteFile (%s) failed - Error Code (%lu).", cleaner, ::GetLastError());
  }
  if (buildName == nullptr) LOG_INFO(L"BuildName is not provided.");
}
