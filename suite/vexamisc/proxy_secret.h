// The proxy password at rest: encrypted with the platform's data protection
// (machine scope) and kept as hex text. The clear text never reaches a file.
#pragma once

#include <string>

// Encrypts secret (its UTF-16 characters, without terminator) into hex text.
bool ProtectSecret(const std::wstring& secret, std::wstring* hexText);
// The reverse; fails for text that is not a blob made by ProtectSecret.
bool UnprotectSecret(const std::wstring& hexText, std::wstring* secret);

// The same for another use: use is the entropy that ties a blob to it, so a
// blob made for one use does not decrypt for another.
bool ProtectSecretFor(const char* use, const std::wstring& secret, std::wstring* hexText);
bool UnprotectSecretFor(const char* use, const std::wstring& hexText, std::wstring* secret);
