// MD5 text: a digest as 32 lower-case hexadecimal characters, as the
// manifests carry it. Manifest texts may come in capitals.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr size_t kMd5TextLength = 32;

// Renders the 16-byte digest into text (size characters, at least
// kMd5TextLength + 1), two lower-case hex digits per byte, first byte first.
bool FormatMD5Text(const BYTE* digest, char* text, size_t size);

// True when both texts are present and equal without regard to case.
bool IsSameMD5Text(const char* first, const char* second);
