/*
 * Turns a wide-character secret into hex text of a CryptProtectData blob and back again. An
 * entropy string binds each blob to one use, and the proxy password functions pass the fixed
 * entropy below. The clear bytes that the platform hands back are wiped before they are freed.
 */
#include "proxy_secret.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "../common/hex_codec.h"
#include "platform/scoped_types.h"

namespace {

// Ties the blobs to this use: another program's protected data does not
// decrypt as a proxy password.
const char kProxyEntropy[] = "vexamisc proxy password";

DATA_BLOB EntropyBlob(const char* entropy) {
  DATA_BLOB blob;
  // The terminator is left out of the entropy, and the blob points into the caller's string, which
  // must outlive it.
  blob.cbData = static_cast<DWORD>(std::strlen(entropy));
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(entropy));
  return blob;
}

}  // namespace

bool ProtectSecret(const std::wstring& secret, std::wstring* hexText) {
  return ProtectSecretFor(kProxyEntropy, secret, hexText);
}

bool UnprotectSecret(const std::wstring& hexText, std::wstring* secret) {
  return UnprotectSecretFor(kProxyEntropy, hexText, secret);
}

bool ProtectSecretFor(const char* use, const std::wstring& secret, std::wstring* hexText) {
  if (hexText == nullptr) return false;
  DATA_BLOB input;
  input.cbData = static_cast<DWORD>(secret.size() * sizeof(wchar_t));
  input.pbData = reinterpret_cast<BYTE*>(const_cast<wchar_t*>(secret.data()));
  DATA_BLOB entropy = EntropyBlob(use);
  DATA_BLOB output = {};
  // Machine scope lets any account on this computer decrypt the blob, and forbidding UI makes the
  // call fail instead of prompting; the unprotect call takes its scope from the blob itself.
  if (!::CryptProtectData(&input, nullptr, &entropy, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &output)) {
    return false;
  }
  ScopedLocalMem owner(output.pbData);
  *hexText = EncodeHex(output.pbData, output.cbData);
  return true;
}

bool UnprotectSecretFor(const char* use, const std::wstring& hexText, std::wstring* secret) {
  std::vector<unsigned char> blob;
  if (secret == nullptr) return false;
  if (hexText.empty() || !DecodeHex(hexText, &blob)) {
    ::SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  DATA_BLOB input;
  input.cbData = static_cast<DWORD>(blob.size());
  input.pbData = blob.data();
  DATA_BLOB entropy = EntropyBlob(use);
  DATA_BLOB output = {};
  if (!::CryptUnprotectData(&input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &output)) {
    return false;
  }
  ScopedLocalMem owner(output.pbData);
  // The clear bytes must form whole UTF-16 units: 10 bytes give 5 characters, while 9 bytes are
  // refused as invalid data.
  bool whole = output.cbData % sizeof(wchar_t) == 0;
  if (whole) {
    secret->assign(reinterpret_cast<const wchar_t*>(output.pbData),
                   output.cbData / sizeof(wchar_t));
  }
  ::SecureZeroMemory(output.pbData, output.cbData);
  if (!whole) ::SetLastError(ERROR_INVALID_DATA);
  return whole;
}
