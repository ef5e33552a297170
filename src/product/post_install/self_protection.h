// The protection product's self-protection: this process asks it to trust
// it while it changes the product's protected registry key, and to stop
// trusting it afterwards. The interface library lives in the product folder.
#pragma once

#include <windows.h>

// The self-protection interface library, in the product folder.
extern const wchar_t kSelfProtectionLibrary[];

// Registers this process as trusted. True when trust was granted; otherwise
// *error (may be null) receives the reason as a Win32 error.
bool TrustMe(DWORD* error);

// Revokes the trust granted by TrustMe. True when it was revoked.
bool UntrustMe(DWORD* error);

// Trust for the length of a scope: asks for it on construction (a refusal is
// logged as "TrustMe failed." and the caller goes on without it) and revokes
// it on Revoke() or destruction, only when it was granted and only once.
class ScopedTrust {
 public:
  ScopedTrust();
  ~ScopedTrust();
  ScopedTrust(const ScopedTrust&) = delete;
  ScopedTrust& operator=(const ScopedTrust&) = delete;

  bool granted() const { return granted_; }
  void Revoke();

 private:
  bool granted_;
};
