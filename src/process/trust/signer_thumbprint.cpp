#include "process/trust/signer_thumbprint.h"

#include <cwchar>

#include "platform/sha256.h"

namespace {

int HexValue(wchar_t digit) {
  if (digit >= L'0' && digit <= L'9') return digit - L'0';
  if (digit >= L'a' && digit <= L'f') return digit - L'a' + 10;
  if (digit >= L'A' && digit <= L'F') return digit - L'A' + 10;
  return -1;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

bool ParseSignerThumbprint(const wchar_t* text, SignerThumbprint* thumbprint) {
  if (text == nullptr || thumbprint == nullptr) return false;
  while (IsBlank(*text)) ++text;
  size_t length = std::wcslen(text);
  while (length > 0 && IsBlank(text[length - 1])) --length;
  if (length != 2 * kSignerThumbprintSize) return false;
  SignerThumbprint parsed = {};
  for (size_t i = 0; i < kSignerThumbprintSize; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed[i] = static_cast<BYTE>(high * 16 + low);
  }
  *thumbprint = parsed;
  return true;
}

std::wstring SignerThumbprintText(const SignerThumbprint& thumbprint) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  text.reserve(2 * kSignerThumbprintSize);
  for (BYTE b : thumbprint) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

SignerThumbprint ThumbprintOfCertificate(const BYTE* encoded, size_t size) {
  Sha256 sha;
  sha.Update(encoded, size);
  SignerThumbprint thumbprint = {};
  sha.Final(thumbprint.data());
  return thumbprint;
}
