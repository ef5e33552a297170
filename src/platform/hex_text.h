// Hexadecimal text of fixed-size binary values (digests, thumbprints).
#pragma once

#include <windows.h>

#include <cstddef>

// Reads the length characters of text as exactly 2 * count hexadecimal
// digits of either case into bytes. False, with bytes untouched, for any
// other length or character.
bool ParseHexBytes(const wchar_t* text, size_t length, BYTE* bytes, size_t count);
