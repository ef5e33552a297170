// The accounts the program trusts with what it runs and writes as SYSTEM:
// LocalSystem, the Administrators group, TrustedInstaller and the account the
// program runs as (SYSTEM in production; the one user under Wine). The owner
// tests of the admin-only access check, the product folder's repair and the
// log's fallback folder all ask this one list. Logs nothing (the log itself
// uses it): a failed step hands back its Win32 error and the call's name.
#pragma once

#include <windows.h>

#include "platform/scoped_types.h"

class TrustedAccounts {
 public:
  TrustedAccounts() = default;
  TrustedAccounts(const TrustedAccounts&) = delete;
  TrustedAccounts& operator=(const TrustedAccounts&) = delete;

  // Builds the well-known SIDs and reads the program's own from its token.
  // On failure *error gets the Win32 error and *failedCall the name of the
  // call that failed.
  bool Load(DWORD* error, const wchar_t** failedCall);

  // Whether sid is one of the trusted accounts (false before Load).
  bool Holds(PSID sid) const;

 private:
  static constexpr size_t kWellKnownCount = 3;
  ScopedLocalMem wellKnown_[kWellKnownCount];
  ScopedHeapMem tokenUser_;
  PSID ownAccount_ = nullptr;
};

// The SID of an account as text ("S-1-5-18"), for log lines.
void SidToText(PSID sid, wchar_t* text, size_t size);
