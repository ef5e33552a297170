/*
 * Converts signer thumbprints between their 32-byte form and hexadecimal text, and computes one
 * from a certificate's encoded bytes with SHA-256.
 */
#include "process/trust/signer_thumbprint.h"

#include <cwchar>

#include "platform/hex_text.h"
#include "platform/sha256.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

bool ParseSignerThumbprint(const wchar_t* text, SignerThumbprint* thumbprint) {
  if (text == nullptr || thumbprint == nullptr) return false;
  while (IsBlank(*text)) ++text;
  size_t length = std::wcslen(text);
  while (length > 0 && IsBlank(text[length - 1])) --length;
  SignerThumbprint parsed = {};
  // Only the trimmed span is parsed. *thumbprint is written only after the parse succeeds, so a
  // failure leaves it unchanged.
  if (!ParseHexBytes(text, length, parsed.data(), kSignerThumbprintSize)) return false;
  *thumbprint = parsed;
  return true;
}

std::wstring SignerThumbprintText(const SignerThumbprint& thumbprint) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  text.reserve(2 * kSignerThumbprintSize);
  for (BYTE b : thumbprint) {
    // The high nibble comes first, so byte 0xA7 gives "a7".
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
