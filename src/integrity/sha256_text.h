// SHA-256 text: a digest as 64 hexadecimal characters, first byte first, as
// the manifests carry it (in either case).
#pragma once

#include <windows.h>

#include <cstddef>

#include "platform/sha256.h"

constexpr size_t kSha256TextLength = 64;

// Renders the digest into text (size characters, at least
// kSha256TextLength + 1) in lower case.
bool FormatSha256Text(const BYTE* digest, char* text, size_t size);

// Reads text that is exactly kSha256TextLength hexadecimal digits, either
// case, into digest; false (digest unchanged) for any other text.
bool ParseSha256Text(const wchar_t* text, BYTE* digest);
