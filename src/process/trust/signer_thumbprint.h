// The identity of a signer as the signature policy names it: the SHA-256 of
// the signer certificate's DER encoding (the certificate's SHA-256
// thumbprint), written as 64 hexadecimal digits.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <string>

constexpr size_t kSignerThumbprintSize = 32;
using SignerThumbprint = std::array<BYTE, kSignerThumbprintSize>;

// Reads 64 hexadecimal digits of either case; blanks before and after are
// ignored. Anything else is refused.
bool ParseSignerThumbprint(const wchar_t* text, SignerThumbprint* thumbprint);

// 64 lower-case hexadecimal digits.
std::wstring SignerThumbprintText(const SignerThumbprint& thumbprint);

// The thumbprint of a DER-encoded certificate.
SignerThumbprint ThumbprintOfCertificate(const BYTE* encoded, size_t size);
