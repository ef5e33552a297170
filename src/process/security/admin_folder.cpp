/*
 * Creates or repairs a folder whose protected access list grants full control only to SYSTEM and
 * the built-in Administrators. The grant is inherited by the files and subfolders inside. The
 * result is then confirmed through CheckAdminOnlyAccess. The DACL is applied through SetNamedDacl,
 * whose target sits in one file-level pointer. While a ScopedSetNamedDaclForTest lives, that
 * pointer redirects every SetNamedDacl caller in the process.
 */
#include "process/security/admin_folder.h"

#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "platform/scoped_types.h"
#include "process/security/admin_only_access.h"
#include "process/security/folder_removal.h"
#include "process/security/folder_argument.h"
#include "run/log/log.h"

// In SDDL terms, D:P is a protected DACL, OICI passes each entry to files and subfolders, FA is
// full file access, and SY and BA are LocalSystem and built-in Administrators.
const wchar_t kAdminOnlyFolderSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

namespace {

// Null means the real SetNamedSecurityInfoW call.
SetNamedDaclFn g_testSetNamedDacl = nullptr;

DWORD SetWithSetNamedSecurityInfo(const wchar_t* path, SECURITY_INFORMATION what, PACL dacl) {
  // Owner, group and SACL are passed as null; the what flags decide which parts are written.
  return ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path), SE_FILE_OBJECT, what, nullptr, nullptr,
                                 dacl, nullptr);
}

}  // namespace

ScopedSetNamedDaclForTest::ScopedSetNamedDaclForTest(SetNamedDaclFn call)
    : ScopedOverride(g_testSetNamedDacl, call) {}

DWORD SetNamedDacl(const wchar_t* path, SECURITY_INFORMATION what, PACL dacl) {
  return g_testSetNamedDacl != nullptr ? g_testSetNamedDacl(path, what, dacl)
                                       : SetWithSetNamedSecurityInfo(path, what, dacl);
}

bool PrepareAdminOnlyFolder(const wchar_t* folder, DWORD* error) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  DWORD ignored = ERROR_SUCCESS;
  // The error out-parameter is optional; a local absorbs it.
  if (error == nullptr) error = &ignored;
  std::wstring path;
  if (!TakeFolderArgument(__func__, folder, &path, error)) return false;

  PSECURITY_DESCRIPTOR raw = nullptr;
  // The descriptor is allocated with LocalAlloc and freed by ScopedLocalMem.
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminOnlyFolderSddl, SDDL_REVISION_1,
                                                              &raw, nullptr)) {
    *error = ::GetLastError();
    LOG_ERROR(L"ConvertStringSecurityDescriptorToSecurityDescriptor failed - Error Code (%lu).",
              *error);
    return false;
  }
  ScopedLocalMem descriptor(raw);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  // dacl points inside the descriptor, so the descriptor must stay alive until SetNamedDacl
  // returns.
  if (!::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted)) {
    *error = ::GetLastError();
    LOG_ERROR(L"GetSecurityDescriptorDacl failed - Error Code (%lu).", *error);
    return false;
  }

  // A junction has both the directory and reparse-point bits, and a plain file lacks the directory
  // bit; both are removed. Nonexistent or unreadable paths (INVALID_FILE_ATTRIBUTES) go straight
  // to creation.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                                                (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)) {
    // A link (or a file) where the folder belongs: gone before the folder is made.
    LOG_WARN(L"(%s) is not a plain folder (attributes 0x%08lX): removed.", path.c_str(),
             attributes);
    if (!RemoveFolderTree(path.c_str(), error)) return false;
  }
  // A newly made folder gets the access list at creation, not afterwards. The handle-inherit flag
  // is FALSE.
  SECURITY_ATTRIBUTES security = {sizeof security, descriptor.get(), FALSE};
  if (!::CreateDirectoryW(path.c_str(), &security)) {
    const DWORD failure = ::GetLastError();
    // ERROR_ALREADY_EXISTS means a real folder is there, including one that appeared after the
    // attribute check. It is reused and gets the list below.
    if (failure != ERROR_ALREADY_EXISTS) {
      *error = failure;
      LOG_ERROR(L"CreateDirectory (%s) failed - Error Code (%lu).", path.c_str(), *error);
      return false;
    }
    LOG_INFO(L"(%s) exists: its access list is set again.", path.c_str());
  }
  // The list is written even on a new folder. PROTECTED_DACL_SECURITY_INFORMATION stops entries of
  // the parent from being inherited.
  const DWORD setError = SetNamedDacl(
      path.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, dacl);
  if (setError != ERROR_SUCCESS) {
    *error = setError;
    LOG_ERROR(L"SetNamedSecurityInfo (%s) failed - Error Code (%lu).", path.c_str(), *error);
    return false;
  }
  AdminOnlyVerdict verdict = AdminOnlyVerdict::kNotChecked;
  // No handle is kept, so the check's handle closes on return; the verdict is used only through
  // the result.
  if (!CheckAdminOnlyAccess(path.c_str(), nullptr, &verdict, error)) {
    LOG_ERROR(L"(%s) cannot be used - Error Code (%lu).", path.c_str(), *error);
    return false;
  }
  return true;
}
