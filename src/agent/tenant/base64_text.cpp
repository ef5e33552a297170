/*
 * Converts between bytes and single-line Base64 text. Encoding goes through CryptBinaryToStringA
 * in a size-then-fill pair of calls. Decoding is done by hand, four characters at a time, with
 * SextetOf mapping each character to its 6-bit value.
 */
#include "agent/tenant/base64_text.h"

#include <wincrypt.h>

#include "run/log/log.h"

namespace {

// The 6-bit value of c, or -1 outside the standard alphabet.
int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool EncodeBase64(const BYTE* data, DWORD length, std::string* text) {
  if (data == nullptr || text == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  text->clear();
  if (length == 0) return true;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD size = 0;
  // The first call, with no buffer, only reports the size needed, including the terminating zero.
  if (!::CryptBinaryToStringA(data, length, flags, nullptr, &size) || size == 0) {
    LOG_ERROR(L"CryptBinaryToStringA failed - errorcode(%lu).", ::GetLastError());
    return false;
  }
  std::string encoded(size, '\0');
  if (!::CryptBinaryToStringA(data, length, flags, &encoded[0], &size)) {
    LOG_ERROR(L"CryptBinaryToStringA failed - errorcode(%lu).", ::GetLastError());
    return false;
  }
  encoded.resize(size);  // size now excludes the terminator
  *text = encoded;
  return true;
}

bool DecodeBase64(const char* text, DWORD length, std::vector<BYTE>* data) {
  // Four characters carry 24 bits, which is three bytes, so any other length fails. Length 0 gives
  // an empty vector and true.
  if (text == nullptr || data == nullptr || length % 4 != 0) return false;
  data->clear();
  data->reserve(length / 4 * 3);
  for (DWORD i = 0; i < length; i += 4) {
    const bool last = i + 4 == length;
    int padding = 0;
    // Example: a last group "AQI=" has padding 1. The sextets 0, 16 and 8, plus a zero, give group
    // 0x010200, so bytes 01 and 02 are kept and the third is dropped. An "=" anywhere else fails
    // in SextetOf.
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    unsigned long group = 0;
    for (int j = 0; j < 4; ++j) {
      int value = 0;
      if (j < 4 - padding) {
        value = SextetOf(text[i + j]);
        if (value < 0) return false;
      }
      group = (group << 6) | static_cast<unsigned long>(value);
    }
    data->push_back(static_cast<BYTE>(group >> 16));
    if (padding < 2) data->push_back(static_cast<BYTE>(group >> 8));
    if (padding < 1) data->push_back(static_cast<BYTE>(group));
  }
  return true;
}
