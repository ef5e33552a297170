// Whether a file or folder can be changed by the system's own accounts alone:
// the test before the program, which runs as SYSTEM, uses anything it finds
// in a folder that others might reach. The trusted accounts are LocalSystem,
// the Administrators group, TrustedInstaller and the account the program
// runs as (SYSTEM in production). The object passes when one of them owns it
// (an owner may always rewrite the access list) and its DACL grants a change
// right to none but them.
//
// How the DACL is read:
// - a NULL DACL (or none) lets everyone do everything: refused;
// - an empty DACL grants nothing to anyone;
// - inherit-only entries are skipped: they apply to what is created inside a
//   folder, not to the folder itself;
// - deny entries are skipped: they grant nothing, and a grant after one is
//   counted as it stands (stricter than Windows' own check, never looser);
// - an allow entry carrying a change right is refused unless its SID is a
//   trusted account. Everyone, Users, Authenticated Users, Interactive,
//   CREATOR OWNER, any user and every other SID count as others; an allow
//   entry of a kind whose SID is not read here (object, compound) counts as
//   another account too.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"
#include "platform/scoped_types.h"
#include "platform/trusted_owner.h"

// The rights that change a file or folder or who may: writing its data,
// appending (for a folder: adding files and subfolders), writing its
// attributes or extended attributes, deleting it or a folder's entries,
// writing its DACL or owner, and the generic rights that hold them.
constexpr DWORD kAdminOnlyChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                         FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE |
                                         WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

enum class AdminOnlyVerdict {
  kAdminOnly,         // a trusted owner, and only trusted accounts may change it
  kUntrustedOwner,    // owned by another account, or by none
  kNoDacl,            // a NULL DACL, or none: anyone may change it
  kWritableByOthers,  // an entry lets another account change it
  kNotChecked,        // it could not be opened, or its security could not be read
};

// What the verdict says, for log lines ("its owner is not trusted", ...).
const wchar_t* AdminOnlyVerdictText(AdminOnlyVerdict verdict);

// Opens path (a file or a folder) for reading, shared for reading only, so
// that while the handle is open no one can write, rename or delete it; reads
// its owner and DACL through the handle and judges them. True for
// kAdminOnly: *held (when not null) then keeps the handle, so that what was
// judged stays in place while the caller uses it; otherwise nothing is held.
// *verdict gets the verdict, *error the Win32 error of a step that failed
// (ERROR_ACCESS_DENIED for a refused owner or DACL). Logs the verdict, and a
// refusal with the account and rights that caused it.
bool CheckAdminOnlyAccess(const wchar_t* path, ScopedHandle* held, AdminOnlyVerdict* verdict,
                          DWORD* error);

// Test seam: while the object lives, CheckAdminOnlyAccess reads the security
// of what it opened through read instead of GetSecurityInfo (null: the real
// call), so that a test can hand it any owner and DACL; Wine derives both
// from the file's Unix owner and mode bits. The previous reader comes back
// when the object goes.
class ScopedObjectSecurityForTest : ScopedOverride<ReadObjectSecurityFn> {
 public:
  explicit ScopedObjectSecurityForTest(ReadObjectSecurityFn read);
};

// The reader in force (the seam's, or GetSecurityInfo for the owner and the
// DACL), for every check that judges an object's security.
DWORD ReadObjectSecurity(HANDLE object, PSECURITY_DESCRIPTOR* descriptor);

// True when sid is one of the trusted accounts above (LocalSystem, the
// Administrators group, TrustedInstaller, the account the program runs as).
// False, with *error set and logged, when the accounts cannot be read.
bool IsTrustedAccount(PSID sid, DWORD* error);
