#include "integrity/sha256_text.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// The value of one hexadecimal digit, -1 for any other character.
int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

bool FormatSha256Text(const BYTE* digest, char* text, size_t size) {
  if (text == nullptr || size == 0) return false;
  text[0] = '\0';
  if (digest == nullptr || size < kSha256TextLength + 1) return false;
  for (size_t i = 0; i < kSha256DigestSize; ++i) {
    std::snprintf(text + i * 2, 3, "%02x", static_cast<unsigned>(digest[i]));
  }
  return true;
}

bool ParseSha256Text(const wchar_t* text, BYTE* digest) {
  if (text == nullptr || digest == nullptr) return false;
  if (std::wcslen(text) != kSha256TextLength) return false;
  BYTE parsed[kSha256DigestSize];
  for (size_t i = 0; i < kSha256DigestSize; ++i) {
    int high = HexDigitValue(text[2 * i]);
    int low = HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed[i] = static_cast<BYTE>(high * 16 + low);
  }
  std::memcpy(digest, parsed, sizeof parsed);
  return true;
}
