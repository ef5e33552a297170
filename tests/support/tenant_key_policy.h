// The tenant configuration key's policy, read from a key of the test's own
// under HKEY_LOCAL_MACHINE (64-bit view, as the program reads it) while the
// object lives; the key is removed on entry and when the object goes. With
// no value set the program uses its built-in key.
#pragma once

#include <windows.h>

#include <string>

#include "agent/tenant/tenant_key.h"
#include "support/hklm_key.h"

namespace testing_support {

class TenantKeyPolicy {
 public:
  TenantKeyPolicy()
      : key_(L"SOFTWARE\\VexaUnitTests\\TenantKeyPolicy" + std::to_wstring(::GetCurrentProcessId()),
             KEY_WOW64_64KEY),
        seam_(key_.path().c_str()) {}

  // Sets the key text an administrator would set.
  bool Set(const std::wstring& keyText) { return key_.SetText(kTenantKeyPolicyValue, keyText); }
  bool SetRaw(DWORD type, const void* data, DWORD bytes) {
    return key_.Set(kTenantKeyPolicyValue, type, data, bytes);
  }
  // Back to the built-in key.
  void Clear() { key_.DeleteValue(kTenantKeyPolicyValue); }

 private:
  HklmKey key_;
  ScopedTenantKeyPolicyForTest seam_;
};

}  // namespace testing_support
