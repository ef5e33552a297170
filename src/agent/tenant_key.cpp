/*
 * Fetches the tenant key text through GetTenantConfigKey, narrows it to 8-bit characters, decodes
 * it from Base64 and checks its form before filling a TenantKey. Every buffer that held the key
 * text or the key bytes is zeroed before the return.
 */
#include "agent/tenant_key.h"

#include <cstring>
#include <vector>

#include "agent/base64_text.h"
#include "run/log.h"
#include "vexamisc.h"

namespace {

constexpr DWORD kKeyTextLength = 24;
constexpr DWORD kShortestKey = 8;

// Room for a key text that is too long, so that it is told apart.
constexpr DWORD kKeyTextCapacity = 64;

template <typename T, size_t N>
void Wipe(T (&buffer)[N]) {
  ::SecureZeroMemory(buffer, sizeof buffer);
}

}  // namespace

bool GetTenantKey(TenantKey* key) {
  if (key == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  wchar_t wideText[kKeyTextCapacity] = {};
  if (!GetTenantConfigKey(wideText, kKeyTextCapacity)) {
    LOG_ERROR(L"GetTenantConfigKey failed - errorcode(%lu).", ::GetLastError());
    Wipe(wideText);
    return false;
  }
  char text[kKeyTextCapacity] = {};
  DWORD length = 0;
  bool plain = true;
  // A character above 0x7F marks the text as not plain, since the narrowing cast would lose it,
  // and such text is refused. A text that fills all 64 slots counts as 64 characters and fails the
  // length check.
  for (; length < kKeyTextCapacity && wideText[length] != L'\0'; ++length) {
    if (wideText[length] > 0x7F) plain = false;
    text[length] = static_cast<char>(wideText[length]);
  }
  Wipe(wideText);
  std::vector<BYTE> decoded;
  const bool ok = plain && length == kKeyTextLength && DecodeBase64(text, length, &decoded) &&
                  decoded.size() == kTenantKeySize;
  Wipe(text);
  if (ok) std::memcpy(key->bytes, decoded.data(), kTenantKeySize);
  if (!decoded.empty()) ::SecureZeroMemory(decoded.data(), decoded.size());
  if (!ok) {
    LOG_ERROR(L"The tenant configuration key is malformed: expected %lu characters of Base64 "
              L"for %lu bytes.", kKeyTextLength, kTenantKeySize);
    return false;
  }
  // Example: decoded bytes whose sixth byte is zero give a length of 5, which is below 8 and
  // fails. With no zero byte, the length is 16.
  key->length = 0;
  while (key->length < kTenantKeySize && key->bytes[key->length] != 0) ++key->length;
  if (key->length < kShortestKey) {
    LOG_ERROR(L"The tenant configuration key is malformed: %lu bytes before its first zero "
              L"byte, at least %lu needed.", key->length, kShortestKey);
    return false;
  }
  return true;
}
