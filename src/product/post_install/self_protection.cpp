#include "product/post_install/self_protection.h"

#include "platform/file_paths.h"
#include "platform/library_load.h"
#include "platform/scoped_types.h"
#include "process/security/product_folder_repair.h"
#include "product/location/registered_folders.h"
#include "run/log/log.h"
#include "vexaspi.h"

const wchar_t kSelfProtectionLibrary[] = L"vexaspi.dll";

namespace {

// The product folder (default view, then the 64-bit view) + the library.
bool BuildLibraryPath(wchar_t* path, DWORD* error) {
  wchar_t folder[kRegisteredFolderSize] = {};
  if (!GetCVPath(folder)) {
    LOG_WARN(L"GetCVPath failed, trying GetCVPathEx.");
    if (!GetCVPathEx(folder, sizeof folder, true)) {
      LOG_ERROR(L"GetCVPathEx also failed.");
      *error = ERROR_PATH_NOT_FOUND;
      return false;
    }
  }
  // The folder is read from the registry: an empty or relative one would
  // have the library looked for along a search path, so it is refused.
  if (!IsFullLibraryPath(folder)) {
    LOG_ERROR(L"Product folder is no full path (%s) - errorcode(%lu).", folder,
              static_cast<unsigned long>(ERROR_BAD_PATHNAME));
    *error = ERROR_BAD_PATHNAME;
    return false;
  }
  // The library is loaded into this SYSTEM process: not from a folder that
  // others may change.
  if (!SecureProductFolder(folder, error)) {
    LOG_ERROR(L"Product folder (%s) refused - errorcode(%lu).", folder, *error);
    return false;
  }
  if (!JoinPath(path, MAX_PATH, folder, kSelfProtectionLibrary)) {
    LOG_ERROR(L"Path too long (%s).", folder);
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  return true;
}

// Loads the library by its full path, calls export with this process's id
// and frees the library again.
bool CallSelfProtection(const char* exportName, DWORD* error) {
  DWORD ignored = ERROR_SUCCESS;
  if (error == nullptr) error = &ignored;
  *error = ERROR_SUCCESS;
  wchar_t path[MAX_PATH] = {};
  if (!BuildLibraryPath(path, error)) return false;
  ScopedLibrary library(LoadLibraryByFullPath(path));
  if (!library) {
    *error = ::GetLastError();
    LOG_ERROR(L"LoadLibraryEx (%s) failed - errorcode(%lu).", path, *error);
    return false;
  }
  // The export's type is fixed by vexaspi.h; both exports share it.
  auto call = reinterpret_cast<SPTrustProcessFn>(::GetProcAddress(library.get(), exportName));
  if (call == nullptr) {
    *error = ::GetLastError();
    LOG_ERROR(L"GetProcAddress (%S) failed - errorcode(%lu).", exportName, *error);
    return false;
  }
  ::SetLastError(ERROR_SUCCESS);
  if (call(::GetCurrentProcessId()) == 0) {
    *error = ::GetLastError();
    if (*error == ERROR_SUCCESS) *error = ERROR_ACCESS_DENIED;
    LOG_ERROR(L"%S failed - errorcode(%lu).", exportName, *error);
    return false;
  }
  return true;
}

}  // namespace

bool TrustMe(DWORD* error) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  const bool trusted = CallSelfProtection("SPTrustProcess", error);
  return trusted;
}

bool UntrustMe(DWORD* error) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  const bool untrusted = CallSelfProtection("SPUntrustProcess", error);
  return untrusted;
}

ScopedTrust::ScopedTrust() : granted_(false) {
  DWORD error = ERROR_SUCCESS;
  granted_ = TrustMe(&error);
  if (!granted_) LOG_WARN(L"TrustMe failed.");  // the reason was logged with its error
}

ScopedTrust::~ScopedTrust() { Revoke(); }

void ScopedTrust::Revoke() {
  if (!granted_) return;
  granted_ = false;
  DWORD error = ERROR_SUCCESS;
  if (!UntrustMe(&error)) LOG_WARN(L"UntrustMe failed.");
}
