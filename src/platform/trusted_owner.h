// Who may own what the program, which runs as SYSTEM, trusts: the system's
// own accounts, and the security of the named kernel objects (events,
// mutexes) it shares with the agent. Nothing here writes to the log, so the
// log itself may use it for its own mutex; callers log what it returns.
//
// The trusted accounts are LocalSystem, the Administrators group,
// TrustedInstaller and the account the program runs as (SYSTEM in
// production; under Wine, where every process runs as the one user, that
// user), with the owner its token gives what it creates (for SYSTEM, SYSTEM
// or the Administrators group; under Wine the user's group
// S-1-5-21-0-0-0-513, not the user).
#pragma once

#include <windows.h>

#include <string>

#include "platform/scoped_override.h"
#include "platform/trusted_accounts.h"
#include "platform/scoped_types.h"

// Reads the owner (and DACL) of an open object into a descriptor that the
// caller frees with LocalFree; returns a Win32 error.
using ReadObjectSecurityFn = DWORD (*)(HANDLE object, PSECURITY_DESCRIPTOR* descriptor);

enum class OwnerVerdict {
  kTrusted,     // a trusted account owns it
  kUntrusted,   // another account owns it, or none
  kNotChecked,  // its owner could not be read
};

// Reads the owner of an open kernel object (the handle needs READ_CONTROL)
// and judges it. *ownerText gets the owner's SID as text (when read), *error
// the Win32 error of a step that failed, *step its name, for the caller's
// log line.
OwnerVerdict JudgeKernelObjectOwner(HANDLE object, std::wstring* ownerText, DWORD* error,
                                    const wchar_t** step);

// Test seam: while the object lives, JudgeKernelObjectOwner reads the
// security of kernel objects through read instead of GetSecurityInfo (null:
// the real call), so that a test can hand it any owner: Wine gives every
// object the one user. The previous reader comes back when the object goes.
class ScopedKernelObjectSecurityForTest : ScopedOverride<ReadObjectSecurityFn> {
 public:
  explicit ScopedKernelObjectSecurityForTest(ReadObjectSecurityFn read);
};

// The descriptor of a named kernel object that SYSTEM and the Administrators
// group may use fully (adminRights) and everyone else only with othersRights
// (no entry when 0); no other entry, and none inherited. The owner is left to
// the creator's token. *descriptor is freed with LocalFree. False with the
// Win32 error.
bool BuildSharedObjectDescriptor(DWORD adminRights, DWORD othersRights, ScopedLocalMem* descriptor,
                                 DWORD* error);
