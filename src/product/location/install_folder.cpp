/*
 * Finds or prepares the product installation folder beside the program folder. GetAlternatePath
 * takes the module's own folder and passes it to GetAlternatePathForProgramFolder. That function
 * cuts the path to its parent and appends the folder name read from the resource module, or the
 * default name. It then secures an existing folder or creates a new one and grants access to it,
 * and returns the long form with a trailing backslash.
 */
#include "product/location/install_folder.h"

#include <cwchar>

#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "process/security/create_path.h"
#include "process/security/folder_access.h"
#include "process/security/product_folder_repair.h"
#include "platform/resource_module.h"
#include "run/log/log.h"

namespace {

// String id of the folder name in the resource module.
constexpr UINT kProductFolderNameId = 3002;
const wchar_t kDefaultProductFolderName[] = L"Corvane";

// The product folder name from the resource module in programFolder.
void GetProductFolderName(const wchar_t* programFolder, wchar_t* name) {
  ScopedLibrary resources;
  DWORD error = ERROR_SUCCESS;
  if (!LoadResourceModule(programFolder, &resources, &error)) {
    LOG_ERROR(L"InitResourceDll failed.");
    // A failure to load either the module or the string falls back to the default name, so the
    // caller always gets a name.
    CopyWide(name, MAX_PATH, kDefaultProductFolderName);
    return;
  }
  if (!LoadResourceText(resources.get(), kProductFolderNameId, name, MAX_PATH)) {
    LOG_ERROR(L"GetStringFromTable failed.");
    CopyWide(name, MAX_PATH, kDefaultProductFolderName);
  }
}

}  // namespace

bool GetAlternatePathForProgramFolder(const wchar_t* programFolder, wchar_t* folder) {
  if (programFolder == nullptr || folder == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  folder[0] = L'\0';
  LOG_INFO(L"ModulePath (%s).", programFolder);

  // The parent folder with its backslash.
  wchar_t parent[MAX_PATH] = {};
  if (!CopyWide(parent, MAX_PATH, programFolder)) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  size_t length = std::wcslen(parent);
  if (length > 0 && parent[length - 1] == L'\\') parent[length - 1] = L'\0';
  wchar_t* lastSlash = std::wcsrchr(parent, L'\\');
  // A path with no backslash has no parent and fails.
  if (lastSlash == nullptr) {
    LOG_ERROR(L"_tcsrchr failed.");
    return false;
  }
  lastSlash[1] = L'\0';

  wchar_t name[MAX_PATH] = {};
  GetProductFolderName(programFolder, name);

  wchar_t built[MAX_PATH] = {};
  // Any piece that does not fit MAX_PATH fails the call rather than cutting the path.
  if (!CopyWide(built, MAX_PATH, parent) || !AppendBackslash(built, MAX_PATH) ||
      !AppendWide(built, MAX_PATH, name) || !AppendBackslash(built, MAX_PATH)) {
    LOG_ERROR(L"Path too long (%s%s).", parent, name);
    return false;
  }
  LOG_INFO(L"CV Path (%s).", built);

  if (FolderExists(built)) {
    // Made by an earlier version, perhaps with "Everyone: full control", or
    // by someone else: the installer and the programs of the product run
    // from it as SYSTEM.
    DWORD error = ERROR_SUCCESS;
    if (!SecureProductFolder(built, &error)) {
      LOG_ERROR(L"SecureProductFolder (%s) failed - Error Code (%lu).", built, error);
      return false;
    }
  } else {
    if (!CreatePath(built)) {
      LOG_ERROR(L"CreatePath failed.");
      return false;
    }
    // A failed access grant is only logged; the new folder is still used.
    if (!AddAccessRightsToCVIfNTFS(built)) {
      LOG_ERROR(L"AddAccessRightsToCVIfNTFS failed.");
    }
  }

  DWORD longLength = ::GetLongPathNameW(built, folder, MAX_PATH);
  // GetLongPathNameW returns 0 on failure, or the size it needs when the buffer is too small. In
  // both cases the built path is returned instead, so the call still succeeds.
  if (longLength == 0 || longLength >= MAX_PATH) {
    LOG_ERROR(L"GetShortPathName failed - Error Code (%d).", static_cast<int>(::GetLastError()));
    LOG_INFO(L"returning LongPath...");
    CopyWide(folder, MAX_PATH, built);
  }
  return true;
}

bool GetAlternatePath(wchar_t* folder) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (folder == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  folder[0] = L'\0';
  wchar_t programFolder[MAX_PATH] = {};
  if (!GetModulePath(programFolder)) {
    LOG_ERROR(L"GetModulePath failed.");
    return false;
  }
  bool found = GetAlternatePathForProgramFolder(programFolder, folder);
  return found;
}
