// The stored form of the tenant configuration: the JSON text padded with n
// bytes of value n (1 to 8), enciphered with Blowfish in ECB mode under the
// tenant configuration key, as one line of Base64.
#pragma once

#include <windows.h>

// The most the file may hold, and the size of the buffers for its texts.
constexpr DWORD kTenantTextSize = 2048;

// Deciphers length characters of stored text into json (size bytes, cleared
// first; the text is terminated). Fails on text that does not decode, a
// ciphertext that is empty, not a multiple of 8 bytes or larger than the
// buffer, a last byte outside 1..8, or a missing or malformed key.
bool DecryptTenantText(const char* stored, DWORD length, char* json, DWORD size);

// Enciphers the terminated json text into stored (size bytes, normally
// kTenantTextSize, cleared first; the text is terminated). Fails when the
// result does not fit or the key is missing or malformed.
bool EncryptTenantText(const char* json, char* stored, DWORD size);
