// Blowfish in ECB mode (libtomcrypt's cipher): 8-byte blocks whose two halves
// are big-endian 32-bit words, each block enciphered on its own.
#pragma once

#include <windows.h>

constexpr DWORD kBlowfishBlockSize = 8;

// Enciphers or deciphers data in place; length must be a multiple of 8.
// key: 8 to 56 bytes (the cipher's own limits). False on a bad key or length.
bool BlowfishEcbEncrypt(const BYTE* key, DWORD keyLength, BYTE* data, DWORD length);
bool BlowfishEcbDecrypt(const BYTE* key, DWORD keyLength, BYTE* data, DWORD length);
