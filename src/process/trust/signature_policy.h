// The signature policy: how the gate before every start treats a program
// whose signature does not pass, and which signers it trusts. Set by
// administrators (or Group Policy, packaging/vexabldn.admx) under the
// program's policy key:
//   "SignatureMode"   REG_DWORD 1 enforce (also when absent), 2 audit;
//   "TrustedSigners"  a subkey whose values (any names) are REG_SZ SHA-256
//                     thumbprints of trusted signer certificates; without
//                     values any valid signature is accepted.
// What cannot be read is taken in its strictest sense: enforce mode, and a
// signer list that cannot be read (or whose entries are all unusable) trusts
// no signer.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/scoped_override.h"
#include "process/trust/signer_thumbprint.h"

constexpr wchar_t kSignatureModeValue[] = L"SignatureMode";
constexpr wchar_t kTrustedSignersSubkey[] = L"TrustedSigners";
constexpr DWORD kSignatureModeEnforce = 1;
constexpr DWORD kSignatureModeAudit = 2;

enum class SignatureMode { kEnforce, kAudit };

struct SignaturePolicy {
  SignatureMode mode = SignatureMode::kEnforce;
  // True when the policy lists signers: only those are trusted (none, when
  // no entry of the list was usable).
  bool signersListed = false;
  std::vector<SignerThumbprint> trustedSigners;

  bool Trusts(const SignerThumbprint& signer) const;
};

// Reads the policy; every value that cannot be used is logged.
SignaturePolicy ReadSignaturePolicy();

// One line at start: the mode and the signers the program trusts.
void LogSignaturePolicy(const SignaturePolicy& policy);

// Reads the policy from another key of HKLM while it lives (tests).
class ScopedSignaturePolicyKeyForTest : ScopedOverride<const wchar_t*> {
 public:
  explicit ScopedSignaturePolicyKeyForTest(const wchar_t* policyKey);
};
