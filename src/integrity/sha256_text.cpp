/*
 * Converts SHA-256 digests to and from manifest text.
 */
#include "integrity/sha256_text.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/hex_text.h"

bool FormatSha256Text(const BYTE* digest, char* text, size_t size) {
  if (text == nullptr || size == 0) return false;
  text[0] = '\0';
  if (digest == nullptr || size < kSha256TextLength + 1) return false;
  for (size_t i = 0; i < kSha256DigestSize; ++i) {
    // Each call writes two lower-case digits and a terminator, so the last call leaves text ending
    // at index 64.
    std::snprintf(text + i * 2, 3, "%02x", static_cast<unsigned>(digest[i]));
  }
  return true;
}

bool ParseSha256Text(const wchar_t* text, BYTE* digest) {
  if (text == nullptr || digest == nullptr) return false;
  // The whole length is passed, so text of any length other than 64 digits fails the parse.
  return ParseHexBytes(text, std::wcslen(text), digest, kSha256DigestSize);
}
