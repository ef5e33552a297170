// HMAC-SHA-256 over the platform's SHA-256 (CryptoAPI), for the stand-in's
// uninstall authorization. The key always comes from the library's state.
#pragma once

#include <windows.h>

#include <vector>

constexpr DWORD kKeyedDigestSize = 32;

// digest receives kKeyedDigestSize bytes. False when the platform's hash
// cannot be used (last error set).
bool ComputeKeyedDigest(const std::vector<BYTE>& key, const std::vector<BYTE>& message,
                        BYTE* digest);
