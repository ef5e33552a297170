// A working folder that only the system's own accounts may use, for what the
// program lays out and runs as SYSTEM (the uninstaller's copy): its access
// list grants SYSTEM and the Administrators group full control, passed on to
// everything inside, and is protected, so nothing the parent grants (such as
// the "create files" right every user has in the Windows temp folder) reaches
// it.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

// The access list of such a folder, as SDDL.
extern const wchar_t kAdminOnlyFolderSddl[];

// Creates folder (a trailing backslash is optional; its parent must exist)
// with that access list, or, when it exists, removes a link found in its
// place (RemoveFolderTree) and creates it, or sets the access list on the
// real folder found. Then the folder must pass CheckAdminOnlyAccess (a
// trusted owner, no one else may change it). *error gets the Win32 error of
// a failed step (ERROR_ACCESS_DENIED for a refused owner or access list).
bool PrepareAdminOnlyFolder(const wchar_t* folder, DWORD* error);

// Sets a file or folder's DACL as SetNamedSecurityInfoW does (SE_FILE_OBJECT).
using SetNamedDaclFn = DWORD (*)(const wchar_t* path, SECURITY_INFORMATION what, PACL dacl);

// Test seam: while the object lives, PrepareAdminOnlyFolder and the product
// folder's repair hand the DACL they set to call instead of
// SetNamedSecurityInfoW (null: the real call), so that a test sees the
// access list asked for; Wine keeps only mode bits of it. The previous call
// comes back when the object goes.
class ScopedSetNamedDaclForTest : ScopedOverride<SetNamedDaclFn> {
 public:
  explicit ScopedSetNamedDaclForTest(SetNamedDaclFn call);
};

// The DACL setter in force (the seam's, or SetNamedSecurityInfoW's).
DWORD SetNamedDacl(const wchar_t* path, SECURITY_INFORMATION what, PACL dacl);
