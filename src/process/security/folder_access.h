// Granting an account rights on a file or folder by merging one entry into
// its DACL.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"
#include "platform/scoped_types.h"

// What Everyone gets on the product's installation folder: read and execute.
// Write access there would let any user replace code that runs with system
// rights.
constexpr DWORD kInstallFolderEveryoneAccess = GENERIC_READ | GENERIC_EXECUTE;

using SetFileSecurityFn = BOOL(WINAPI*)(LPCWSTR path, SECURITY_INFORMATION what,
                                        PSECURITY_DESCRIPTOR descriptor);

// Test seam: while the object lives, AddAccessRights hands the security
// descriptor it built to call instead of SetFileSecurityW (null: the real
// call), so a test sees the DACL that would be written; Wine keeps only the
// mode bits of it on disk. The previous call comes back when the object goes.
class ScopedSetFileSecurityForTest : ScopedOverride<SetFileSecurityFn> {
 public:
  explicit ScopedSetFileSecurityForTest(SetFileSecurityFn call);
};

// When the folder's volume is NTFS, grants Everyone
// kInstallFolderEveryoneAccess on it. A volume that cannot be queried, or
// one with another file system, counts as success and is left unchanged.
bool AddAccessRightsToCVIfNTFS(const wchar_t* path);

// Adds an access-allowed entry for the account to the path's DACL: the
// explicit entries stay first (less any of the same account), then the new
// entry, then the inherited entries.
bool AddAccessRights(const wchar_t* path, const wchar_t* accountName, DWORD accessMask);

// Builds the DACL AddAccessRights writes, in newAcl (process heap).
// currentDacl may be null (no DACL). For a folder (isDirectory) the grant is
// two entries: one object-inherit and inherit-only, then one
// container-inherit; otherwise one entry without inheritance flags.
bool BuildDaclWithAccess(PACL currentDacl, PSID sid, DWORD accessMask, bool isDirectory,
                         ScopedHeapMem* newAcl);
