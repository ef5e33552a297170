/*
 * Reads the program's signature policy from the 64-bit view of HKLM and answers whether a signer
 * is trusted. ReadSignaturePolicy opens the policy key, and then ReadMode and ReadTrustedSigners
 * fill one SignaturePolicy. An absent key or value keeps the defaults, while a read that fails or
 * finds unusable data falls to the stricter setting and is logged. The key name lives in
 * g_policyKey, so a test object can point it at another key while it lives.
 */
#include "process/trust/signature_policy.h"

#include <algorithm>
#include <string>

#include "platform/policy_key.h"
#include "platform/scoped_types.h"
#include "run/log/log.h"

namespace {

const wchar_t* g_policyKey = kProgramPolicyKey;

// The 64-bit registry view is read even from a 32-bit process, so both builds see the same policy.
constexpr REGSAM kPolicyView = KEY_WOW64_64KEY;
// Counted in characters, this leaves room for 64 hex digits with blanks around them.
constexpr DWORD kThumbprintTextCapacity = 128;
constexpr DWORD kValueNameCapacity = 256;

// An empty text also counts as blank.
bool IsBlankText(const wchar_t* text) {
  for (; *text != L'\0'; ++text) {
    if (*text != L' ' && *text != L'\t') return false;
  }
  return true;
}

// For example, an absent value gives enforce mode with no log line. A REG_SZ value or a value of
// the wrong size gives enforce mode with an error. 2 gives audit, 1 gives enforce, and 7 gives
// enforce with a log line.
SignatureMode ReadMode(HKEY policy) {
  DWORD value = 0;
  DWORD type = REG_NONE;
  DWORD bytes = sizeof value;
  const LONG result = ::RegQueryValueExW(policy, kSignatureModeValue, nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &bytes);
  if (result == ERROR_FILE_NOT_FOUND) return SignatureMode::kEnforce;
  if (result != ERROR_SUCCESS || type != REG_DWORD || bytes != sizeof value) {
    LOG_ERROR(L"The signature mode policy cannot be read (%ld, type %lu): enforce mode.", result,
              type);
    return SignatureMode::kEnforce;
  }
  if (value == kSignatureModeAudit) return SignatureMode::kAudit;
  if (value != kSignatureModeEnforce) {
    LOG_ERROR(L"The signature mode policy (%lu) is unknown: enforce mode.", value);
  }
  return SignatureMode::kEnforce;
}

// The values of the signer list. A list that exists but cannot be read
// trusts no one.
void ReadTrustedSigners(HKEY policy, SignaturePolicy* result) {
  ScopedRegKey signers;
  LONG status = ::RegOpenKeyExW(policy, kTrustedSignersSubkey, 0, KEY_QUERY_VALUE | kPolicyView,
                                signers.address());
  // No subkey means no list: signersListed stays false, and any valid signature passes.
  if (status == ERROR_FILE_NOT_FOUND) return;
  if (status != ERROR_SUCCESS) {
    LOG_ERROR(L"The trusted signers policy cannot be read (%ld): no signer is trusted.", status);
    result->signersListed = true;
    return;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[kValueNameCapacity] = {};
    DWORD nameLength = kValueNameCapacity;
    wchar_t text[kThumbprintTextCapacity] = {};
    // This passes one character less than the buffer holds. With 256 bytes only 254 are offered,
    // so the last character stays zero and the text always ends.
    DWORD bytes = sizeof text - sizeof(wchar_t);
    DWORD type = REG_NONE;
    status = ::RegEnumValueW(signers.get(), index, name, &nameLength, nullptr, &type,
                             reinterpret_cast<BYTE*>(text), &bytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // An empty text is no entry (a list left with a blank line).
    if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && IsBlankText(text)) {
      continue;
    }
    // Every entry that is not blank makes the list count, usable or not. So a list made only of
    // bad entries trusts no signer.
    result->signersListed = true;
    SignerThumbprint thumbprint = {};
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) ||
        !ParseSignerThumbprint(text, &thumbprint)) {
      LOG_ERROR(L"Trusted signer entry (%s) is no SHA-256 thumbprint (%ld): ignored.", name,
                status);
      // A text too long for the buffer (ERROR_MORE_DATA) only skips that entry. Any other error
      // ends the enumeration.
      if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) break;
      continue;
    }
    result->trustedSigners.push_back(thumbprint);
  }
}

}  // namespace

bool SignaturePolicy::Trusts(const SignerThumbprint& signer) const {
  if (!signersListed) return true;
  return std::find(trustedSigners.begin(), trustedSigners.end(), signer) != trustedSigners.end();
}

SignaturePolicy ReadSignaturePolicy() {
  SignaturePolicy result;
  ScopedRegKey policy;
  const LONG status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, g_policyKey, 0,
                                      KEY_QUERY_VALUE | kPolicyView, policy.address());
  // Without a policy key the defaults stay: enforce mode, and any valid signature is accepted.
  if (status == ERROR_FILE_NOT_FOUND) return result;
  if (status != ERROR_SUCCESS) {
    LOG_ERROR(L"The policy key cannot be read (%ld): enforce mode, no signer is trusted.", status);
    result.signersListed = true;
    return result;
  }
  result.mode = ReadMode(policy.get());
  ReadTrustedSigners(policy.get(), &result);
  return result;
}

void LogSignaturePolicy(const SignaturePolicy& policy) {
  const wchar_t* mode = policy.mode == SignatureMode::kAudit ? L"audit" : L"enforce";
  if (!policy.signersListed) {
    LOG_INFO(L"Signature policy: %s mode, any valid signature.", mode);
    return;
  }
  std::wstring signers;
  for (const SignerThumbprint& signer : policy.trustedSigners) {
    if (!signers.empty()) signers += L", ";
    signers += SignerThumbprintText(signer);
  }
  // "none" marks a list that exists but gave no usable thumbprint.
  LOG_INFO(L"Signature policy: %s mode, trusted signers (%s).", mode,
           signers.empty() ? L"none" : signers.c_str());
}

ScopedSignaturePolicyKeyForTest::ScopedSignaturePolicyKeyForTest(const wchar_t* policyKey)
    : ScopedOverride<const wchar_t*>(g_policyKey, policyKey) {}
