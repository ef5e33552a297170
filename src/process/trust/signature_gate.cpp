/*
 * Decides whether a held program file may start, judged by its Authenticode signature and the
 * signature policy. PassSignatureGate checks its arguments and calls Check. Check loads the
 * WinVerifyTrust functions (TrustLibrary), runs one verification over the held handle
 * (Verification) and sorts the result into a verdict. When the signature verifies, or only its
 * revocation is unknown, Check hashes the first signer's certificate and asks the policy about
 * that thumbprint. The verdict and the policy's mode then decide the answer. HoldAndAuthenticate
 * first reads the policy and holds the file, and releases it again when the gate refuses.
 */
#include "process/trust/signature_gate.h"

#include <softpub.h>
#include <wintrust.h>

#include "platform/library_load.h"
#include "platform/scoped_types.h"
#include "platform/system_folder.h"
#include "run/log/log.h"

namespace {

typedef LONG(WINAPI* WinVerifyTrustFn)(HWND window, GUID* action, LPVOID data);
typedef CRYPT_PROVIDER_DATA*(WINAPI* ProviderDataFn)(HANDLE stateData);
typedef CRYPT_PROVIDER_SGNR*(WINAPI* ProviderSignerFn)(CRYPT_PROVIDER_DATA* data, DWORD signer,
                                                       BOOL counterSigner,
                                                       DWORD counterSignerIndex);

// Win32 errors become HRESULTs so that *trustError always holds the same kind of value. For
// example, ERROR_PROC_NOT_FOUND (127) becomes 0x8007007F.
LONG ErrorAsHresult(DWORD error) { return static_cast<LONG>(HRESULT_FROM_WIN32(error)); }

// wintrust.dll from the system folder and the three calls the gate makes.
class TrustLibrary {
 public:
  bool Load(LONG* trustError) {
    wchar_t path[MAX_PATH] = {};
    if (!GetSystemFilePath(L"wintrust.dll", path, MAX_PATH)) {
      const DWORD error = ::GetLastError();
      LOG_ERROR(L"GetSystemFilePath (wintrust.dll) failed - errorcode(%lu).", error);
      *trustError = ErrorAsHresult(error);
      return false;
    }
    library_.reset(LoadLibraryByFullPath(path));
    if (!library_) {
      const DWORD error = ::GetLastError();
      LOG_ERROR(L"LoadLibrary (%s) failed - errorcode(%lu).", path, error);
      *trustError = ErrorAsHresult(error);
      return false;
    }
    verify = reinterpret_cast<WinVerifyTrustFn>(Find("WinVerifyTrust"));
    providerData = reinterpret_cast<ProviderDataFn>(Find("WTHelperProvDataFromStateData"));
    providerSigner = reinterpret_cast<ProviderSignerFn>(Find("WTHelperGetProvSignerFromChain"));
    // Find has already logged each missing function. The gate needs all three, so one missing
    // function fails the load with ERROR_PROC_NOT_FOUND.
    if (verify == nullptr || providerData == nullptr || providerSigner == nullptr) {
      *trustError = ErrorAsHresult(ERROR_PROC_NOT_FOUND);
      return false;
    }
    return true;
  }

  WinVerifyTrustFn verify = nullptr;
  ProviderDataFn providerData = nullptr;
  ProviderSignerFn providerSigner = nullptr;

 private:
  FARPROC Find(const char* name) {
    FARPROC function = ::GetProcAddress(library_.get(), name);
    if (function == nullptr) {
      LOG_ERROR(L"GetProcAddress (%S) failed - errorcode(%lu).", name, ::GetLastError());
    }
    return function;
  }
  ScopedLibrary library_;
};

// One WinVerifyTrust verification, closed again when the object goes.
class Verification {
 public:
  // The constructor only fills the structures, and nothing is verified until Run. The path string
  // and the handle belong to the HeldFile, which must outlive this object.
  Verification(const TrustLibrary& library, const HeldFile& file) : library_(library) {
    file_.cbStruct = sizeof(file_);
    file_.pcwszFilePath = file.path().c_str();
    file_.hFile = file.handle();  // the held file is what is hashed
    data_.cbStruct = sizeof(data_);
    data_.dwUIChoice = WTD_UI_NONE;
    data_.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data_.dwUnionChoice = WTD_CHOICE_FILE;
    data_.pFile = &file_;
    // With the verify state action, WinVerifyTrust keeps its state in hWVTStateData.
    // SignerThumbprint reads that state afterwards, and the destructor releases it.
    data_.dwStateAction = WTD_STATEACTION_VERIFY;
    data_.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN | WTD_CACHE_ONLY_URL_RETRIEVAL;
  }
  // Closes the state left by the verify call through the library. Check declares the library
  // first, so the library is still loaded when this runs.
  ~Verification() {
    data_.dwStateAction = WTD_STATEACTION_CLOSE;
    library_.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
  }
  Verification(const Verification&) = delete;
  Verification& operator=(const Verification&) = delete;

  LONG Run() { return library_.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_); }

  // The thumbprint of the first signer's certificate.
  bool SignerThumbprint(::SignerThumbprint* thumbprint) const {
    // The provider data comes from the state kept by Run, so this is only meaningful after Run and
    // before the destructor. Signer 0 without a countersigner is the primary signer, and element 0
    // of its chain is its own certificate.
    CRYPT_PROVIDER_DATA* provider = library_.providerData(data_.hWVTStateData);
    if (provider == nullptr) return false;
    CRYPT_PROVIDER_SGNR* signer = library_.providerSigner(provider, 0, FALSE, 0);
    if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr ||
        signer->pasCertChain[0].pCert == nullptr) {
      return false;
    }
    const CERT_CONTEXT* certificate = signer->pasCertChain[0].pCert;
    *thumbprint = ThumbprintOfCertificate(certificate->pbCertEncoded, certificate->cbCertEncoded);
    return true;
  }

 private:
  const TrustLibrary& library_;
  GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WINTRUST_FILE_INFO file_ = {};
  WINTRUST_DATA data_ = {};
};

// These three results are read as no signature at all rather than as a bad signature.
bool IsUnsigned(LONG result) {
  return result == static_cast<LONG>(TRUST_E_NOSIGNATURE) ||
         result == static_cast<LONG>(TRUST_E_SUBJECT_FORM_UNKNOWN) ||
         result == static_cast<LONG>(TRUST_E_PROVIDER_UNKNOWN);
}

// The signature verified except that revocation could not be looked up
// (no cached list and no network): accepted, as the computer may be offline.
bool IsRevocationUnknown(LONG result) {
  return result == static_cast<LONG>(CERT_E_REVOCATION_FAILURE);
}

SignatureVerdict Check(const HeldFile& file, const SignaturePolicy& policy, LONG* trustError) {
  TrustLibrary library;
  if (!library.Load(trustError)) return SignatureVerdict::kNotChecked;
  Verification verification(library, file);
  // The result is stored whatever the outcome, so the caller's log line shows the raw
  // WinVerifyTrust value.
  const LONG result = verification.Run();
  *trustError = result;
  if (IsUnsigned(result)) return SignatureVerdict::kUnsigned;
  // Every other failure is a bad signature. For example, TRUST_E_NOSIGNATURE returned kUnsigned
  // above. CERT_E_REVOCATION_FAILURE goes on to the signer check with a warning, and a revoked
  // certificate stops here as kBadSignature.
  if (result != ERROR_SUCCESS && !IsRevocationUnknown(result)) {
    return SignatureVerdict::kBadSignature;
  }
  if (IsRevocationUnknown(result)) {
    LOG_WARN(L"Revocation of the signer of (%s) could not be checked (0x%08lX): offline.",
             file.path().c_str(), static_cast<unsigned long>(result));
  }
  ::SignerThumbprint signer = {};
  if (!verification.SignerThumbprint(&signer)) {
    LOG_ERROR(L"The signer certificate of (%s) cannot be read.", file.path().c_str());
    // Without a signer list, Trusts would accept any certificate. So an unreadable signer is
    // refused only when the policy lists signers.
    return policy.signersListed ? SignatureVerdict::kUntrustedSigner : SignatureVerdict::kTrusted;
  }
  LOG_INFO(L"Signature of (%s) verified, signer (%s).", file.path().c_str(),
           SignerThumbprintText(signer).c_str());
  return policy.Trusts(signer) ? SignatureVerdict::kTrusted : SignatureVerdict::kUntrustedSigner;
}

}  // namespace

// The default branch also covers values outside the enumeration.
const wchar_t* SignatureVerdictText(SignatureVerdict verdict) {
  switch (verdict) {
    case SignatureVerdict::kTrusted:
      return L"signed by a trusted signer";
    case SignatureVerdict::kUnsigned:
      return L"not signed";
    case SignatureVerdict::kBadSignature:
      return L"its signature does not verify";
    case SignatureVerdict::kUntrustedSigner:
      return L"its signer is not trusted";
    case SignatureVerdict::kNotChecked:
    default:
      return L"its signature could not be checked";
  }
}

bool PassSignatureGate(const HeldFile& file, const SignaturePolicy& policy,
                       SignatureVerdict* verdict, LONG* trustError) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // Null out-parameters are pointed at locals so that the code below can write them
  // unconditionally.
  LONG ignoredError = ERROR_SUCCESS;
  if (trustError == nullptr) trustError = &ignoredError;
  SignatureVerdict ignoredVerdict = SignatureVerdict::kNotChecked;
  if (verdict == nullptr) verdict = &ignoredVerdict;
  *trustError = ERROR_SUCCESS;
  *verdict = SignatureVerdict::kNotChecked;
  // A file that is not held is never verified. The verdict stays kNotChecked, and the error is the
  // HRESULT of ERROR_INVALID_PARAMETER.
  if (!file.held()) {
    LOG_ERROR(L"Invalid Parameters.");
    *trustError = ErrorAsHresult(ERROR_INVALID_PARAMETER);
  } else {
    *verdict = Check(file, policy, trustError);
  }
  const wchar_t* path = file.held() ? file.path().c_str() : L"";
  if (*verdict == SignatureVerdict::kTrusted) {
    LOG_INFO(L"(%s) may run: %s.", path, SignatureVerdictText(*verdict));
    return true;
  }
  // Audit mode lets every verdict other than trusted through, kNotChecked included, and logs it as
  // a warning with the error.
  if (policy.mode == SignatureMode::kAudit) {
    LOG_WARN(L"Audit mode: (%s) runs although %s (0x%08lX).", path, SignatureVerdictText(*verdict),
             static_cast<unsigned long>(*trustError));
    return true;
  }
  LOG_ERROR(L"(%s) is not run: %s (0x%08lX).", path, SignatureVerdictText(*verdict),
            static_cast<unsigned long>(*trustError));
  return false;
}

bool HoldAndAuthenticate(const wchar_t* path, HeldFile* file, SignatureVerdict* verdict) {
  SignatureVerdict ignored = SignatureVerdict::kNotChecked;
  if (verdict == nullptr) verdict = &ignored;
  *verdict = SignatureVerdict::kNotChecked;
  // The policy is read on each call, so a change applies to the next start.
  const SignaturePolicy policy = ReadSignaturePolicy();
  DWORD error = ERROR_SUCCESS;
  // Open releases anything held before it tries, so a failure leaves the file unheld. *verdict
  // stays kNotChecked, which supplies the refusal text.
  if (file == nullptr || !file->Open(path, &error)) {
    if (policy.mode == SignatureMode::kAudit) {
      LOG_WARN(L"Audit mode: (%s) runs although it could not be held (%lu).",
               path != nullptr ? path : L"", error);
      return true;
    }
    LOG_ERROR(L"(%s) is not run: %s (%lu).", path != nullptr ? path : L"",
              SignatureVerdictText(*verdict), error);
    return false;
  }
  if (!PassSignatureGate(*file, policy, verdict, nullptr)) {
    // This is the enforce-mode refusal: letting the file go means false leaves nothing held. On
    // true the file stays held, and the caller has to keep it until the program has started.
    file->Release();
    return false;
  }
  return true;
}
