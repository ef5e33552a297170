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
