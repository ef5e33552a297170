/*
 * Opens the folder itself rather than a link's target, requires a real directory, reads its owner
 * and checks it against the trusted accounts. The owner comes from GetSecurityInfo unless
 * ScopedLogFolderOwnerForTest has set g_testReadFolderOwner.
 */
#include "run/log/log_folder.h"

#include <aclapi.h>

#include "platform/scoped_types.h"
#include "platform/trusted_accounts.h"

namespace {

ReadFolderOwnerFn g_testReadFolderOwner = nullptr;

DWORD ReadWithGetSecurityInfo(HANDLE folder, PSECURITY_DESCRIPTOR* descriptor) {
  return ::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, nullptr, nullptr,
                           nullptr, nullptr, descriptor);
}

}  // namespace

ScopedLogFolderOwnerForTest::ScopedLogFolderOwnerForTest(ReadFolderOwnerFn read)
    : ScopedOverride(g_testReadFolderOwner, read) {}

bool IsTrustedLogFolder(const wchar_t* folder) {
  if (folder == nullptr || folder[0] == L'\0') return false;
  // The folder itself, never what a link there points at.
  ScopedHandle handle(
      ::CreateFileW(folder, READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return false;
  BY_HANDLE_FILE_INFORMATION information = {};
  // The attributes come from the handle opened with FILE_FLAG_OPEN_REPARSE_POINT, so a link shows
  // its own reparse attribute here and is refused, as is a plain file.
  if (!::GetFileInformationByHandle(handle.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  const ReadFolderOwnerFn read =
      g_testReadFolderOwner != nullptr ? g_testReadFolderOwner : ReadWithGetSecurityInfo;
  PSECURITY_DESCRIPTOR raw = nullptr;
  const DWORD readError = read(handle.get(), &raw);
  // Taken into ScopedLocalMem before the error check, so the descriptor is freed even when the
  // reader fails.
  ScopedLocalMem descriptor(raw);
  if (readError != ERROR_SUCCESS || !descriptor) return false;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted)) return false;
  TrustedAccounts trusted;
  DWORD error = ERROR_SUCCESS;
  const wchar_t* failedCall = L"";
  // If the trusted accounts cannot be loaded, the folder counts as untrusted; error and failedCall
  // go nowhere.
  return trusted.Load(&error, &failedCall) && trusted.Holds(owner);
}
