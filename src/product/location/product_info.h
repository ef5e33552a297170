// The product information file "scanchk.dat": the company and product tags
// under which the protection product keeps its registry key.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// Size of each tag buffer and of each scrambled tag field in the file.
constexpr size_t kProductTagSize = 512;

// Layout of the file, as far as this program reads it.
constexpr DWORD kProductInfoSignatureOffset = 338;
constexpr DWORD kProductInfoSignatureSize = 12;
constexpr DWORD kProductInfoCompanyOffset = 350;
constexpr DWORD kProductInfoProductOffset = 862;
// "BN@6" followed by eight zero bytes.
extern const BYTE kProductInfoSignature[kProductInfoSignatureSize];

extern const char kDefaultCompanyTag[];
extern const char kDefaultProductTag[];

// Reads both tags of file into company and product (kProductTagSize bytes
// each). Both receive the default tags first and keep them when the file
// cannot be read, lacks the signature, or holds a tag without its zero
// terminator.
bool ReadProductInfo(const wchar_t* file, char* company, char* product);

// A tag as wide text (system code page); empty when it cannot be converted.
std::wstring WidenProductTag(const char* tag);

// A tag byte as stored (rotated left by 3 bits) and as read back.
inline BYTE ScrambleTagByte(BYTE b) { return static_cast<BYTE>((b << 3) | (b >> 5)); }
inline BYTE UnscrambleTagByte(BYTE b) { return static_cast<BYTE>((b >> 3) | (b << 5)); }
