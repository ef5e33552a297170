/*
 * Turns the raw text of manifest values into record fields. Every read goes through
 * ReadManifestValue, and the parsers below convert that text into lengths, checksums, MD5 text or
 * a SHA-256 expectation. ReadSha256Value both reads and parses in one call, and logs what it
 * found.
 */
#include "integrity/manifest_values.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "integrity/md5_text.h"
#include "integrity/sha256_text.h"
#include "run/log/log.h"

DWORD ReadManifestValue(const wchar_t* path, const wchar_t* section, const wchar_t* key,
                        wchar_t* value, DWORD size) {
  // A missing or zero-sized buffer reads as 0 characters, and the profile is not opened.
  if (value == nullptr || size == 0) return 0;
  value[0] = L'\0';
  return ::GetPrivateProfileStringW(section, key, L"", value, size, path);
}

DWORD ParseDecimalLength(const wchar_t* text) {
  if (text == nullptr) return 0;
  // long is 32 bits on Windows: larger values come back as 2147483647.
  long number = std::wcstol(text, nullptr, 10);
  return static_cast<DWORD>(number);
}

DWORD ParseDecimalChecksum(const wchar_t* text) {
  if (text == nullptr) return 0;
  long long number = std::wcstoll(text, nullptr, 10);
  // Negative and oversized values wrap instead of saturating: "-1" gives 0xFFFFFFFF and
  // "4294967296" gives 0, since only the low 32 bits of the 64-bit number are kept.
  return static_cast<DWORD>(static_cast<unsigned long long>(number) & 0xFFFFFFFFULL);
}

bool ParseHex8(const wchar_t* text, DWORD* value) {
  if (text == nullptr || value == nullptr) return false;
  unsigned int number = 0;
  if (std::swscanf(text, L"%08X", &number) != 1) return false;
  *value = number;
  return true;
}

void CopyMD5Text(const wchar_t* text, char* md5Text) {
  if (md5Text == nullptr) return;
  md5Text[0] = '\0';
  if (text == nullptr) return;
  size_t length = std::wcslen(text);
  // Only the first kMd5TextLength characters are converted: a 40-character value keeps its first
  // 32.
  if (length > kMd5TextLength) length = kMd5TextLength;
  // A character may take two bytes in a double-byte code page: convert into
  // room for that, then keep the first kMd5TextLength bytes.
  char converted[kMd5TextLength * 2 + 1] = {};
  int bytes = ::WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), converted,
                                    static_cast<int>(sizeof(converted) - 1), nullptr, nullptr);
  if (bytes <= 0) return;
  // At most kMd5TextLength bytes are kept, so md5Text (kMd5TextLength + 1) always has room for the
  // terminator.
  if (bytes > static_cast<int>(kMd5TextLength)) bytes = static_cast<int>(kMd5TextLength);
  std::memcpy(md5Text, converted, static_cast<size_t>(bytes));
  md5Text[bytes] = '\0';
}

void ReadSha256Value(const wchar_t* path, const wchar_t* section, const wchar_t* key,
                     ManifestSha256* sha256, const char* caller) {
  if (sha256 == nullptr) return;
  // Zeroing leaves the record at kNone, which is the result of every early return below.
  std::memset(sha256, 0, sizeof *sha256);
  // Room for more than a digest, so that a longer value is seen and refused.
  wchar_t value[2 * kSha256TextLength + 2] = {};
  // With 130 characters of room, up to 129 are read. A 65-digit value therefore arrives whole and
  // fails the parse, instead of being cut to 64 digits.
  if (ReadManifestValue(path, section, key, value, 2 * kSha256TextLength + 2) == 0) return;
  if (ParseSha256Text(value, sha256->digest)) {
    sha256->expectation = Sha256Expectation::kDigest;
    VEXA_LOG_AS(caller, LOG_LEVEL_INFO, L"SHA-256 (%s)", value);
    return;
  }
  sha256->expectation = Sha256Expectation::kUnusable;
  VEXA_LOG_AS(caller, LOG_LEVEL_WARN,
              L"sha256 (%s) is not %u hexadecimal digits: the file will fail its check.", value,
              static_cast<unsigned>(kSha256TextLength));
}
