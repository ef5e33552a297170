// The accounts the program trusts with what it runs and writes as SYSTEM:
// LocalSystem, the Administrators group, TrustedInstaller and the account the
// program runs as (SYSTEM in production; the one user under Wine), with the
// owner its token gives what it creates (for SYSTEM, SYSTEM or the
// Administrators group; under Wine the user's group). The owner
// tests of the admin-only access check, the product folder's repair and the
// log's fallback folder all ask this one list. Logs nothing (the log itself
// uses it): a failed step hands back its Win32 error and the call's name.
#pragma once

#include <windows.h>

#include <string>

#include "platform/scoped_types.h"

class TrustedAccounts {
 public:
  // False with the Win32 error of the step that failed (*step names it).
  bool Load(DWORD* error, const wchar_t** step);
  bool Holds(PSID sid) const;

 private:
  // Reads one item of the token into *item (TOKEN_USER or TOKEN_OWNER).
  static bool ReadTokenItem(HANDLE token, TOKEN_INFORMATION_CLASS kind, ScopedHeapMem* item,
                            DWORD* error, const wchar_t** step);

  static constexpr size_t kWellKnownCount = 3;
  ScopedLocalMem wellKnown_[kWellKnownCount];
  ScopedHeapMem tokenUser_;
  ScopedHeapMem tokenOwner_;
  PSID ownAccount_ = nullptr;
  PSID ownDefaultOwner_ = nullptr;
};

// The SID of an account as text ("S-1-5-18"), for log lines.
void SidToText(PSID sid, wchar_t* text, size_t size);

// "S-1-5-18", or "an unreadable SID".
std::wstring SidText(PSID sid);
