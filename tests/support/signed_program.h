// Programs for the tests of the signature gate in front of a start: the
// build's copies of the test double (signed by its trusted test signer,
// unsigned, changed after signing), the sums a manifest names for them, and a
// signature policy of the test's own. Under Wine, WinVerifyTrust does not
// check that a self-signed certificate chains to a trusted root, so a test
// certificate verifies like any other: what tells signers apart here is the
// policy's list of trusted signers.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "process/trust/signature_policy.h"
#include "support/hklm_key.h"
#include "support/test_support.h"

namespace signed_program {

enum class Program {
  kSigned,    // signed by the build's trusted test signer
  kUnsigned,  // the test double as linked: no signature
  kTampered,  // the signed double with one byte changed after signing
};

inline std::vector<unsigned char> Bytes(Program program) {
  const char* path = program == Program::kSigned     ? VEXA_SIGNED_DOUBLE
                     : program == Program::kUnsigned ? VEXA_UNSIGNED_DOUBLE
                                                     : VEXA_TAMPERED_DOUBLE;
  return testing_support::ReadBytes(testing_support::Widen(path));
}

// The MD5 of bytes as 32 lower-case hexadecimal digits, worked out by the
// system's cryptographic provider.
inline std::string Md5Text(const std::vector<unsigned char>& bytes) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  BYTE digest[16] = {};
  DWORD size = sizeof digest;
  const bool hashed =
      ::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
      ::CryptCreateHash(provider, CALG_MD5, 0, 0, &hash) &&
      ::CryptHashData(hash, bytes.data(), static_cast<DWORD>(bytes.size()), 0) &&
      ::CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
  if (hash != 0) ::CryptDestroyHash(hash);
  if (provider != 0) ::CryptReleaseContext(provider, 0);
  if (!hashed) return std::string();
  std::string text;
  for (BYTE b : digest) {
    char pair[3] = {};
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

// The CRC-32 of bytes as zip and zlib work it out (reflected polynomial
// 0xEDB88320), bit by bit.
inline DWORD Crc32(const std::vector<unsigned char>& bytes) {
  DWORD crc = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

// Eight hexadecimal digits in capitals, as the transposed manifests write
// lengths and CRC-32s.
inline std::string Hex8(DWORD value) {
  char text[9] = {};
  std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
  return text;
}

// The SHA-256 thumbprint of a certificate that signs none of the test files.
constexpr wchar_t kOtherSigner[] =
    L"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The signature policy read from a key of the test's own while the object
// lives: enforce mode and any valid signature until the test says otherwise.
class TestSignaturePolicy {
 public:
  TestSignaturePolicy()
      : policyKey_(L"SOFTWARE\\VexaUnitTests\\JobSignaturePolicy" +
                       std::to_wstring(::GetCurrentProcessId()),
                   KEY_WOW64_64KEY),
        signersKey_(policyKey_.path() + L"\\" + kTrustedSignersSubkey, KEY_WOW64_64KEY),
        seam_(policyKey_.path().c_str()) {
    policyKey_.Create();
  }

  bool Audit() {
    const DWORD mode = kSignatureModeAudit;
    return policyKey_.Set(kSignatureModeValue, REG_DWORD, &mode, sizeof mode);
  }
  // Trusts only the signer of this thumbprint.
  bool TrustOnly(const wchar_t* thumbprint) { return signersKey_.SetText(L"1", thumbprint); }

 private:
  testing_support::HklmKey policyKey_;
  testing_support::HklmKey signersKey_;
  ScopedSignaturePolicyKeyForTest seam_;
};

}  // namespace signed_program
