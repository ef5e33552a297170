// The product folder as the program finds it. Earlier versions made it with
// "Everyone: full control", and the program loads the self-protection library
// from it and starts the product's programs from it as SYSTEM: before the
// first use, an entry that lets Everyone, Users or Authenticated Users write,
// delete or change the access list there is cut down to read and execute
// (passed on to the files inside), and a folder owned by another account is
// refused.
#pragma once

#include <windows.h>

// What Everyone, Users and Authenticated Users keep: read and execute.
constexpr DWORD kSharedFolderReadExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// Checks an existing folder (a trailing backslash is optional): its owner
// must be SYSTEM, Administrators, TrustedInstaller or the program's own
// account; every allow entry of Everyone, Users or Authenticated Users that
// carries a right of kAdminOnlyChangeRights gets kSharedFolderReadExecute
// instead, with its inheritance flags kept, and the new DACL is set with
// SetNamedSecurityInfo, which passes the inheritable entries on to what the
// folder holds. Inherited entries are left to the parent unless one needs the
// repair or the DACL is protected: then they are written as the folder's own
// and the DACL is protected. A NULL DACL becomes SYSTEM and Administrators
// full control, the three groups read and execute. Each repaired entry is
// logged. False (and *error) when the folder cannot be read, its owner is
// refused (ERROR_ACCESS_DENIED) or the new DACL cannot be set.
bool SecureProductFolder(const wchar_t* folder, DWORD* error);
