/*
 * Finds the product information file, first next to the running program and then in the folder
 * registered under App Paths, and takes the two version bytes from its fixed-size record.
 */
#include "platform/client_version.h"

#include "platform/app_paths.h"
#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/product_info_file.h"

namespace {

const wchar_t kProductInfoFileName[] = L"MSICONF.DAT";

// folder + (backslash when missing) + MSICONF.DAT, when that file exists.
bool FindProductInfoFile(const wchar_t* folder, wchar_t* path) {
  return JoinPath(path, MAX_PATH, folder, kProductInfoFileName) && FileExists(path);
}

}  // namespace

BOOL CFGetClientVersion(WORD* major, WORD* minor) {
  if (major == nullptr || minor == nullptr) return FALSE;
  wchar_t folder[MAX_PATH] = {};
  wchar_t path[MAX_PATH] = {};
  if (!GetModuleFolder(folder, MAX_PATH)) return FALSE;
  if (!FindProductInfoFile(folder, path)) {
    // folder is overwritten here with the registered folder, and path is then rebuilt from it.
    if (!GetProductFolderFromAppPaths(folder, MAX_PATH) || !FindProductInfoFile(folder, path)) {
      return FALSE;
    }
  }
  BYTE record[kProductInfoRecordSize];
  DWORD error = ERROR_SUCCESS;
  // error is filled by the read but not passed on; the caller only sees FALSE.
  if (!ReadProductInfoFile(path, record, &error)) return FALSE;
  *major = record[kProductInfoMajorVersionOffset];
  *minor = record[kProductInfoMinorVersionOffset];
  return TRUE;
}
