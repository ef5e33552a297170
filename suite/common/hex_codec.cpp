/*
 * Converts bytes to and from hexadecimal text. EncodeHex writes each byte as its high then low
 * nibble in upper case, so {0x0A, 0xFF} becomes "0AFF"; DecodeHex reads digit pairs back in either
 * case, so "0aff" gives the same bytes.
 */
#include "hex_codec.h"

namespace {

int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

std::wstring EncodeHex(const void* data, size_t size) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  std::wstring text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0xF]);
  }
  return text;
}

bool DecodeHex(const std::wstring& text, std::vector<unsigned char>* bytes) {
  // Empty text gives true and an empty vector.
  if (bytes == nullptr || text.size() % 2 != 0) return false;
  bytes->clear();
  bytes->reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigitValue(text[i]);
    int low = HexDigitValue(text[i + 1]);
    // A bad digit returns false with the bytes decoded so far left in the vector.
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<unsigned char>(high << 4 | low));
  }
  return true;
}
