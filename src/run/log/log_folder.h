// Whether a folder the program did not make may hold its log. The fallback
// folder "c:\EventLog\" (used when the program folder cannot be read) is in
// the drive's root, where any user may create folders: one made by a user
// could hold links that turn the log's writes and its rotation, done as
// SYSTEM, on files of the user's choosing.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

// True when folder (no trailing backslash needed) is a real folder, not a
// link, owned by SYSTEM, the Administrators group, TrustedInstaller or the
// program's own account (platform/trusted_accounts.h). A missing folder, a
// link, another owner or an owner that cannot be read: false. Logs nothing
// (the log is not open yet).
bool IsTrustedLogFolder(const wchar_t* folder);

// Reads the owner of an open folder into a descriptor that the caller frees
// with LocalFree; returns a Win32 error.
using ReadFolderOwnerFn = DWORD (*)(HANDLE folder, PSECURITY_DESCRIPTOR* descriptor);

// Test seam: while the object lives, IsTrustedLogFolder reads the owner
// through read instead of GetSecurityInfo (null: the real call); Wine shows
// every file of the one user as the user's own. The previous reader comes
// back when the object goes.
class ScopedLogFolderOwnerForTest : ScopedOverride<ReadFolderOwnerFn> {
 public:
  explicit ScopedLogFolderOwnerForTest(ReadFolderOwnerFn read);
};
