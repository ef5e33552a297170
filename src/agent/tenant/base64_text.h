// Base64 text of the standard alphabet with "=" padding, on one line.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Encodes with the platform's conversion: one line, no line breaks, no
// terminator in *text. False (and the Win32 error logged) when it fails.
bool EncodeBase64(const BYTE* data, DWORD length, std::string* text);

// Decodes text of exactly length characters: a multiple of 4 characters of
// the standard alphabet, "=" only as the last one or two. Anything else
// (line breaks, blanks, stray characters) fails: the platform's decoder
// skips some of these and differs between Windows and Wine, so the program
// decodes with a codec of its own.
bool DecodeBase64(const char* text, DWORD length, std::vector<BYTE>* data);
