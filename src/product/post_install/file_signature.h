// Authenticode check of a program before it is run: WinVerifyTrust with the
// generic verify action, no user interface and no revocation checks.
#pragma once

#include <windows.h>

// True when path carries a valid Authenticode signature. Otherwise
// *trustError receives WinVerifyTrust's result (TRUST_E_NOSIGNATURE,
// TRUST_E_BAD_DIGEST, ...) or, when wintrust.dll cannot be used, the
// HRESULT of the Win32 error. Logs the outcome.
bool VerifyFileSignature(const wchar_t* path, LONG* trustError);
