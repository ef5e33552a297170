/*
 * Produces the key for the tenant file. ReadPolicyKeyText looks for a REG_SZ value under the
 * policy key in HKLM; when the key or value is absent, the built-in Base64 text is used.
 * GetTenantKey requires 24 Base64 characters decoding to exactly kTenantKeySize bytes and counts
 * the key's length as the bytes before the first zero byte. It requires at least 8 such bytes and
 * wipes every buffer that held key material.
 */
#include "agent/tenant/tenant_key.h"

#include <cstring>
#include <vector>

#include "agent/tenant/base64_text.h"
#include "platform/scoped_types.h"
#include "run/log/log.h"

namespace {

// The key the suite's agents use for "clagnt.dat".
constexpr char kBuiltInKeyText[] = "Zk3qP0vLw8RtY2nB4sHd1A==";
constexpr DWORD kKeyTextLength = 24;
constexpr DWORD kShortestKey = 8;

// Room for a policy text that is too long, so that it is told apart.
constexpr DWORD kKeyTextCapacity = 64;

// ScopedTenantKeyPolicyForTest replaces this pointer so tests can point the lookup at another
// registry key.
const wchar_t* g_policyKey = kTenantKeyPolicyKey;

template <typename T, size_t N>
void Wipe(T (&buffer)[N]) {
  ::SecureZeroMemory(buffer, sizeof buffer);
}

// kAbsent falls back to the built-in key; kUnreadable fails without falling back.
enum class PolicyKey { kAbsent, kRead, kUnreadable };

// The policy's key text as 8-bit characters into text (kKeyTextCapacity).
PolicyKey ReadPolicyKeyText(char* text, DWORD* length) {
  ScopedRegKey policy;
  // KEY_WOW64_64KEY reads the 64-bit registry view even from a 32-bit process.
  LONG result = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, g_policyKey, 0,
                                KEY_QUERY_VALUE | KEY_WOW64_64KEY, policy.address());
  if (result == ERROR_FILE_NOT_FOUND) return PolicyKey::kAbsent;
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegOpenKeyEx failed for the tenant key policy - errorcode(%ld).", result);
    return PolicyKey::kUnreadable;
  }
  wchar_t wideText[kKeyTextCapacity] = {};
  DWORD type = REG_NONE;
  // The size is one character short of the buffer, so the zeroed last element always ends the
  // text. A longer value fails as unreadable.
  DWORD bytes = sizeof wideText - sizeof(wchar_t);
  result = ::RegQueryValueExW(policy.get(), kTenantKeyPolicyValue, nullptr, &type,
                              reinterpret_cast<BYTE*>(wideText), &bytes);
  if (result == ERROR_FILE_NOT_FOUND) return PolicyKey::kAbsent;
  // Other value types, REG_EXPAND_SZ included, count as unreadable.
  if (result == ERROR_SUCCESS && type != REG_SZ) result = ERROR_INVALID_DATATYPE;
  if (result != ERROR_SUCCESS) {
    Wipe(wideText);
    LOG_ERROR(L"The tenant key policy value cannot be read - errorcode(%ld).", result);
    return PolicyKey::kUnreadable;
  }
  *length = 0;
  bool plain = true;
  for (; *length < kKeyTextCapacity - 1 && wideText[*length] != L'\0'; ++*length) {
    // Characters above 0x7F would not survive the narrowing to char on the next line.
    if (wideText[*length] > 0x7F) plain = false;
    text[*length] = static_cast<char>(wideText[*length]);
  }
  Wipe(wideText);
  if (!plain) *length = 0;  // told apart as malformed below
  return PolicyKey::kRead;
}

}  // namespace

bool GetTenantKey(TenantKey* key) {
  if (key == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  char text[kKeyTextCapacity] = {};
  DWORD length = 0;
  switch (ReadPolicyKeyText(text, &length)) {
    case PolicyKey::kUnreadable:
      return false;
    case PolicyKey::kRead:
      LOG_INFO(L"The tenant configuration key is taken from the policy.");
      break;
    case PolicyKey::kAbsent:
      std::memcpy(text, kBuiltInKeyText, kKeyTextLength);
      length = kKeyTextLength;
      break;
  }
  std::vector<BYTE> decoded;
  // A policy text of any other length fails before decoding. 24 characters decode to 16, 17 or 18
  // bytes depending on padding, and only kTenantKeySize passes.
  const bool ok = length == kKeyTextLength && DecodeBase64(text, length, &decoded) &&
                  decoded.size() == kTenantKeySize;
  Wipe(text);
  if (ok) std::memcpy(key->bytes, decoded.data(), kTenantKeySize);
  if (!decoded.empty()) ::SecureZeroMemory(decoded.data(), decoded.size());
  if (!ok) {
    LOG_ERROR(
        L"The tenant configuration key is malformed: expected %lu characters of Base64 "
        L"for %lu bytes.",
        kKeyTextLength, kTenantKeySize);
    return false;
  }
  // Example: a zero byte at index 5 gives length 5, which fails the check below. With no zero
  // byte, the length is kTenantKeySize.
  key->length = 0;
  while (key->length < kTenantKeySize && key->bytes[key->length] != 0) ++key->length;
  if (key->length < kShortestKey) {
    LOG_ERROR(
        L"The tenant configuration key is malformed: %lu bytes before its first zero "
        L"byte, at least %lu needed.",
        key->length, kShortestKey);
    return false;
  }
  return true;
}

ScopedTenantKeyPolicyForTest::ScopedTenantKeyPolicyForTest(const wchar_t* policyKey)
    : ScopedOverride<const wchar_t*>(g_policyKey, policyKey) {}
