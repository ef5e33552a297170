// The key of the tenant configuration file "clagnt.dat".
//
// The suite's agents read and write the file with one key, the same in every
// installation, so the program uses that key: it is built in and decoded at
// each use. It is no secret (every installation carries it) and it is never
// logged or written anywhere. For a suite whose agents use another key, an
// administrator sets that key's Base64 text as the REG_SZ value
// "TenantConfigKey" of HKLM\SOFTWARE\Policies\Vexa\vexabldn (the 64-bit view
// on a 64-bit Windows); it then replaces the built-in one.
#pragma once

#include <windows.h>

#include "platform/policy_key.h"
#include "platform/scoped_override.h"

constexpr DWORD kTenantKeySize = 16;

constexpr const wchar_t* kTenantKeyPolicyKey = kProgramPolicyKey;
constexpr wchar_t kTenantKeyPolicyValue[] = L"TenantConfigKey";

// The decoded key; wiped when it goes.
struct TenantKey {
  BYTE bytes[kTenantKeySize] = {};
  // The bytes before the first zero byte: what the key schedule is given.
  DWORD length = 0;
  TenantKey() = default;
  ~TenantKey() { ::SecureZeroMemory(bytes, sizeof bytes); }
  TenantKey(const TenantKey&) = delete;
  TenantKey& operator=(const TenantKey&) = delete;
};

// Decodes the key: the policy value when it is set, else the built-in key.
// A policy value that is no REG_SZ of 24 characters of Base64 for 16 bytes,
// or that has fewer than 8 bytes before its first zero byte (too short for
// the cipher), fails with a log line: the built-in key is not used in its
// place, since it would not read the agent's file.
bool GetTenantKey(TenantKey* key);

// Reads the policy from another key of HKLM while it lives (tests).
class ScopedTenantKeyPolicyForTest : ScopedOverride<const wchar_t*> {
 public:
  explicit ScopedTenantKeyPolicyForTest(const wchar_t* policyKey);
};
