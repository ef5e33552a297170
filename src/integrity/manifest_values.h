// The text forms of manifest values and the profile read they all start with.
#pragma once

#include <windows.h>

#include <cstddef>

#include "integrity/manifest_records.h"

// Reads section/key of the INI file at path into value (size characters).
// Returns the number of characters read; 0 for a missing or empty value.
// The default is the empty string, so a missing key reads as empty.
DWORD ReadManifestValue(const wchar_t* path, const wchar_t* section, const wchar_t* key,
                        wchar_t* value, DWORD size);

// Decimal file length: base 10, leading text that is not a digit gives 0,
// read as a signed 32-bit number (larger values give 2147483647).
DWORD ParseDecimalLength(const wchar_t* text);

// Decimal CRC-32: read as a 64-bit number of which the low 32 bits count.
DWORD ParseDecimalChecksum(const wchar_t* text);

// Eight-digit hexadecimal ("%08X": at most eight digits, either case).
// Leaves *value unchanged and returns false when nothing parses.
bool ParseHex8(const wchar_t* text, DWORD* value);

// MD5 text: the first kMd5TextLength characters of text, converted to 8-bit
// characters through the ANSI code page, into md5Text (kMd5TextLength + 1).
void CopyMD5Text(const wchar_t* text, char* md5Text);

// The optional SHA-256 value section/key into sha256: kNone when it is
// missing or empty, kDigest when it is exactly 64 hexadecimal digits (either
// case), else kUnusable, logged as a warning of caller (the file checks then
// refuse the file).
void ReadSha256Value(const wchar_t* path, const wchar_t* section, const wchar_t* key,
                     ManifestSha256* sha256, const char* caller);
