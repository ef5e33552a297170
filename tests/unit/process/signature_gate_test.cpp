// The gate before a start: a held file cannot be changed, renamed or deleted
// but can be started; the signature decides with the policy, which is read
// from the registry in its strictest sense. Under Wine WinVerifyTrust does
// not check that a certificate chains to a trusted root, so a self-signed
// test certificate verifies here; only Windows refuses an untrusted root.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/trust/signature_gate.h"
#include "support/hklm_key.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using testing_support::HklmKey;
using testing_support::LogCapture;
using testing_support::ProgramFolder;
using testing_support::TempFolder;
using testing_support::Widen;

namespace {

// The thumbprint of the first signer of a signed file, read independently of
// the gate: the certificate store and signer information of its signature.
bool SignerOf(const std::wstring& path, SignerThumbprint* thumbprint) {
  // Both handles come from the file's embedded PKCS#7 signature; if the query fails, neither is
  // open, so the early return leaks nothing.
  HCERTSTORE store = nullptr;
  HCRYPTMSG message = nullptr;
  if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(),
                          CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED, CERT_QUERY_FORMAT_FLAG_BINARY,
                          0, nullptr, nullptr, nullptr, &store, &message, nullptr)) {
    return false;
  }
  DWORD size = 0;
  bool found = false;
  // The first call only asks for the size of the signer information; the second fills a buffer of
  // that size.
  if (::CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size)) {
    std::vector<BYTE> info(size);
    if (::CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, info.data(), &size)) {
      // CERT_FIND_SUBJECT_CERT matches the signer's issuer and serial number against the
      // certificates in the signature's store.
      const CERT_CONTEXT* certificate = ::CertFindCertificateInStore(
          store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT,
          reinterpret_cast<CERT_INFO*>(info.data()), nullptr);
      if (certificate != nullptr) {
        *thumbprint =
            ThumbprintOfCertificate(certificate->pbCertEncoded, certificate->cbCertEncoded);
        ::CertFreeCertificateContext(certificate);
        found = true;
      }
    }
  }
  ::CryptMsgClose(message);
  ::CertCloseStore(store, 0);
  // True only when the signer's certificate was found; the message and store are closed on every
  // path after a successful query.
  return found;
}

class SignatureGateTest : public ::testing::Test {
 protected:
  // The process id keeps parallel runs on separate keys. Members are built in declaration order:
  // signersKey_ and seam_ read policyKey_.path(), so policyKey_ must come first, and log_ needs
  // folder_.
  SignatureGateTest()
      : log_(folder_),
        policyKey_(
            L"SOFTWARE\\VexaUnitTests\\SignaturePolicy" + std::to_wstring(::GetCurrentProcessId()),
            KEY_WOW64_64KEY),
        signersKey_(policyKey_.path() + L"\\" + kTrustedSignersSubkey, KEY_WOW64_64KEY),
        seam_(policyKey_.path().c_str()) {}

  // A write failure fails the test, but the path is still returned.
  std::wstring Place(const wchar_t* name, const std::vector<unsigned char>& bytes) {
    const std::wstring path = folder_.File(name);
    EXPECT_TRUE(testing_support::WriteBytes(path, bytes));
    return path;
  }
  std::wstring Signed() { return Place(L"signed.exe", SignedBytes()); }
  std::wstring Unsigned() {
    // This test program itself carries no signature.
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The path is truncated at MAX_PATH characters if longer.
    return Place(L"unsigned.exe", testing_support::ReadBytes(self));
  }
  std::wstring Tampered() {
    std::vector<unsigned char> bytes = SignedBytes();
    // One byte a third of the way in is changed with XOR 0x5A, so the bytes no longer match the
    // signature the copy still carries.
    bytes[bytes.size() / 3] ^= 0x5A;
    return Place(L"tampered.exe", bytes);
  }
  static std::vector<unsigned char> SignedBytes() {
    return testing_support::ReadBytes(Widen(VEXA_SIGNED_DOUBLE));
  }

  void SetMode(DWORD mode) {
    // The mode is written as a REG_DWORD value under the policy key.
    ASSERT_TRUE(policyKey_.Set(kSignatureModeValue, REG_DWORD, &mode, sizeof mode));
  }
  void TrustSigner(const wchar_t* name, const std::wstring& text) {
    // Each signer is a text value; the loop below names them "1", "2" and so on.
    ASSERT_TRUE(signersKey_.SetText(name, text));
  }

  TempFolder folder_;
  LogCapture log_;
  HklmKey policyKey_;
  HklmKey signersKey_;
  ScopedSignaturePolicyKeyForTest seam_;
};

// A well-formed thumbprint text that is not the test double's signer.
const wchar_t kOtherSigner[] = L"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

TEST_F(SignatureGateTest, VerdictsFollowTheSignatureAndThePolicy) {
  SignerThumbprint signer = {};
  // The signer is read independently of the gate, so a wrong thumbprint in the gate cannot pass
  // its own check.
  ASSERT_TRUE(SignerOf(Widen(VEXA_SIGNED_DOUBLE), &signer));
  const std::wstring signerText = SignerThumbprintText(signer);
  std::wstring upperSigner = signerText;
  for (wchar_t& c : upperSigner) c = static_cast<wchar_t>(towupper(c));

  enum class File { kSigned, kUnsigned, kTampered };
  struct Case {
    const char* name;
    File file;
    // A mode of 7, which no case treats as known, must act as enforce.
    DWORD mode;  // 0: no mode value
    std::vector<std::wstring> signers;
    SignatureVerdict verdict;
    bool runs;
  };
  const Case cases[] = {
      {"signed, no policy", File::kSigned, 0, {}, SignatureVerdict::kTrusted, true},
      {"unsigned, no policy", File::kUnsigned, 0, {}, SignatureVerdict::kUnsigned, false},
      {"changed after signing", File::kTampered, 0, {}, SignatureVerdict::kBadSignature, false},
      {"signer listed",
       File::kSigned,
       1,
       {kOtherSigner, signerText},
       SignatureVerdict::kTrusted,
       true},
      {"signer listed in capitals with blanks",
       File::kSigned,
       0,
       {L"  " + upperSigner + L" "},
       SignatureVerdict::kTrusted,
       true},
      {"another signer listed",
       File::kSigned,
       1,
       {kOtherSigner},
       SignatureVerdict::kUntrustedSigner,
       false},
      {"only unusable entries trust no one",
       File::kSigned,
       0,
       {L"not a thumbprint", signerText.substr(1)},
       SignatureVerdict::kUntrustedSigner,
       false},
      {"unknown mode is enforce", File::kUnsigned, 7, {}, SignatureVerdict::kUnsigned, false},
      {"audit: unsigned runs", File::kUnsigned, 2, {}, SignatureVerdict::kUnsigned, true},
      {"audit: changed runs", File::kTampered, 2, {}, SignatureVerdict::kBadSignature, true},
      {"audit: untrusted signer runs",
       File::kSigned,
       2,
       {kOtherSigner},
       SignatureVerdict::kUntrustedSigner,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the previous case's policy values.
    policyKey_.Remove();
    if (c.mode != 0) SetMode(c.mode);
    int index = 0;
    for (const std::wstring& entry : c.signers)
      TrustSigner(std::to_wstring(++index).c_str(), entry);
    const std::wstring path = c.file == File::kSigned     ? Signed()
                              : c.file == File::kUnsigned ? Unsigned()
                                                          : Tampered();
    // Cleared after the file is placed, so only the gate's own lines are searched.
    log_.Clear();
    HeldFile held;
    // Preset to kTrusted, so a case expecting another verdict proves the gate wrote it.
    SignatureVerdict verdict = SignatureVerdict::kTrusted;
    EXPECT_EQ(HoldAndAuthenticate(path.c_str(), &held, &verdict), c.runs);
    EXPECT_EQ(verdict, c.verdict);
    // A file stays held exactly when it may run.
    EXPECT_EQ(held.held(), c.runs);
    const std::wstring reason = SignatureVerdictText(c.verdict);
    // Refusals log "is not run" with the reason, audit runs of a non-trusted file log the audit
    // line, and trusted runs are not checked in the log.
    if (!c.runs) {
      EXPECT_TRUE(log_.Contains(L"(" + path + L") is not run: " + reason)) << log_.Text();
    } else if (c.verdict != SignatureVerdict::kTrusted) {
      EXPECT_TRUE(log_.Contains(L"Audit mode: (" + path + L") runs although " + reason))
          << log_.Text();
    }
    // Released before deletion, since a held file cannot be deleted.
    held.Release();
    ::DeleteFileW(path.c_str());
  }
}

TEST_F(SignatureGateTest, HeldFileCannotBeChangedButStarts) {
  const std::wstring path = Signed();
  HeldFile held;
  ASSERT_TRUE(HoldAndAuthenticate(path.c_str(), &held, nullptr));

  // The writer shares both read and write, so the sharing violation comes from the hold.
  HANDLE writer = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  // Deletion, replacement by another file and renaming are all refused while the file is held.
  EXPECT_FALSE(::DeleteFileW(path.c_str()));
  ASSERT_TRUE(testing_support::WriteBytes(folder_.File(L"other.exe"), {'M', 'Z'}));
  EXPECT_FALSE(
      ::MoveFileExW(folder_.File(L"other.exe").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(::MoveFileW(path.c_str(), folder_.File(L"moved.exe").c_str()));

  // What was checked starts while it is held.
  std::wstring commandLine = L"\"" + path + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // The held file still starts, and the test waits for it to end before releasing the hold.
  ASSERT_TRUE(::CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
      << ::GetLastError();
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  held.Release();
  // Once released, the file can be deleted again.
  EXPECT_TRUE(::DeleteFileW(path.c_str())) << ::GetLastError();
  ::DeleteFileW(folder_.File(L"other.exe").c_str());
}

TEST_F(SignatureGateTest, NothingToHoldIsRefused) {
  HeldFile held;
  SignatureVerdict verdict = SignatureVerdict::kTrusted;
  EXPECT_FALSE(HoldAndAuthenticate(folder_.File(L"missing.exe").c_str(), &held, &verdict));
  // A missing file gets no verdict on its signature.
  EXPECT_EQ(verdict, SignatureVerdict::kNotChecked);
  // A folder is refused as well and leaves nothing held.
  EXPECT_FALSE(HoldAndAuthenticate(folder_.path().c_str(), &held, &verdict));  // a folder
  EXPECT_FALSE(held.held());
  SetMode(kSignatureModeAudit);
  // In audit mode, even a missing file passes the gate.
  EXPECT_TRUE(HoldAndAuthenticate(folder_.File(L"missing.exe").c_str(), &held, &verdict));
}

TEST_F(SignatureGateTest, StartLineNamesTheModeAndTheSigners) {
  // With no mode and no signers, the line names enforce mode and any valid signature.
  LogSignaturePolicy(ReadSignaturePolicy());
  EXPECT_TRUE(log_.Contains(L"Signature policy: enforce mode, any valid signature."))
      << log_.Text();
  SetMode(kSignatureModeAudit);
  TrustSigner(L"1", kOtherSigner);
  log_.Clear();
  LogSignaturePolicy(ReadSignaturePolicy());
  EXPECT_TRUE(log_.Contains(std::wstring(L"Signature policy: audit mode, trusted signers (") +
                            kOtherSigner + L")."))
      << log_.Text();
}

}  // namespace
