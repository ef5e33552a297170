/*
 * Turns hexadecimal text into bytes, two digits per byte with the first as the high half.
 */
#include "platform/hex_text.h"

#include <cstring>
#include <vector>

namespace {

// The value of one hexadecimal digit, -1 for any other character.
int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

bool ParseHexBytes(const wchar_t* text, size_t length, BYTE* bytes, size_t count) {
  if (text == nullptr || bytes == nullptr || length != 2 * count) return false;
  // Bytes go into a scratch copy first, so a bad digit halfway leaves the caller's buffer
  // untouched; "1aF0" gives 0x1A, 0xF0.
  std::vector<BYTE> parsed(count);
  for (size_t i = 0; i < count; ++i) {
    const int high = HexDigitValue(text[2 * i]);
    const int low = HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed[i] = static_cast<BYTE>(high * 16 + low);
  }
  if (count > 0) std::memcpy(bytes, parsed.data(), count);
  return true;
}
