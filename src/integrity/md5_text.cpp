/*
 * Renders MD5 text and compares two texts, folding case only for the letters A to Z.
 */
#include "integrity/md5_text.h"

#include <cstdio>

#include "integrity/md5.h"

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool FormatMD5Text(const BYTE* digest, char* text, size_t size) {
  if (text == nullptr || size == 0) return false;
  text[0] = '\0';
  if (digest == nullptr || size < kMd5TextLength + 1) return false;
  for (size_t i = 0; i < kMd5DigestSize; ++i) {
    // Each call writes two digits and a terminator, so the last call ends text at index 32.
    std::snprintf(text + i * 2, 3, "%02x", static_cast<unsigned>(digest[i]));
  }
  return true;
}

bool IsSameMD5Text(const char* first, const char* second) {
  if (first == nullptr || second == nullptr) return false;
  for (; *first != '\0' && *second != '\0'; ++first, ++second) {
    if (LowerAscii(*first) != LowerAscii(*second)) return false;
  }
  // Reached when either text ends. The result is true only if both end together, so "AB" matches
  // "ab" but "ab" does not match "abc".
  return *first == *second;
}
