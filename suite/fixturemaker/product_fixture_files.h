// Builds the two product information files that tests and the demo place in
// program and product folders:
//   scanchk.dat  the protection product's company and product tags (and its
//                version), scrambled as the product stores them;
//   MSICONF.DAT  the client agent's product record with its version, behind
//                a header word and the CRC-32 of everything after offset 8.
// Header-only, so that unit tests can include it without a library of their
// own; vexafixture.exe (main.cpp) is the command-line face of it.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/crc32_calculator.h"
#include "platform/scoped_types.h"

namespace product_fixture {

// scanchk.dat
constexpr size_t kScanchkHeaderSize = 6;
constexpr size_t kScanchkVersionOffset = 318;  // 16-bit major, 16-bit minor, 16 unused bytes
constexpr size_t kScanchkSignatureOffset = 338;
constexpr size_t kScanchkSignatureSize = 12;
constexpr size_t kScanchkCompanyOffset = 350;
constexpr size_t kScanchkProductOffset = 862;
constexpr size_t kScanchkTagSize = 512;
constexpr size_t kScanchkFileSize = kScanchkProductOffset + kScanchkTagSize;
const unsigned char kScanchkSignature[kScanchkSignatureSize] = {'B', 'N', '@', '6'};

// MSICONF.DAT
constexpr size_t kMsiconfHeaderSize = 8;  // header word, then the CRC-32
constexpr size_t kMsiconfRecordSize = 2642;
constexpr size_t kMsiconfMajorOffset = 2634;  // inside the record
constexpr size_t kMsiconfMinorOffset = 2635;

// A tag byte as the product stores it: rotated left by 3 bits.
inline unsigned char ScrambleByte(unsigned char b) {
  return static_cast<unsigned char>((b << 3) | (b >> 5));
}

inline void PutWord(std::vector<unsigned char>* bytes, size_t offset, WORD value) {
  (*bytes)[offset] = static_cast<unsigned char>(value & 0xFF);
  (*bytes)[offset + 1] = static_cast<unsigned char>(value >> 8);
}

// The scrambled tag field: the text, its zero terminator, zeros to 512
// bytes. False for a text of more than 511 bytes.
inline bool PutTag(std::vector<unsigned char>* bytes, size_t offset, const std::string& tag) {
  if (tag.size() >= kScanchkTagSize) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    (*bytes)[offset + i] = ScrambleByte(static_cast<unsigned char>(tag[i]));
  }
  return true;  // zeros scramble to zeros
}

// A whole scanchk.dat; empty when a tag is too long.
inline std::vector<unsigned char> MakeScanchk(const std::string& company,
                                              const std::string& product, WORD major, WORD minor) {
  std::vector<unsigned char> bytes(kScanchkFileSize, 0);
  const char header[kScanchkHeaderSize] = {'S', 'C', 'N', 'C', 'H', 'K'};
  std::memcpy(bytes.data(), header, kScanchkHeaderSize);
  PutWord(&bytes, kScanchkVersionOffset, major);
  PutWord(&bytes, kScanchkVersionOffset + 2, minor);
  std::memcpy(bytes.data() + kScanchkSignatureOffset, kScanchkSignature, kScanchkSignatureSize);
  if (!PutTag(&bytes, kScanchkCompanyOffset, company) ||
      !PutTag(&bytes, kScanchkProductOffset, product)) {
    return std::vector<unsigned char>();
  }
  return bytes;
}

// A whole MSICONF.DAT with the client version major.minor.
inline std::vector<unsigned char> MakeMsiconf(BYTE major, BYTE minor) {
  std::vector<unsigned char> bytes(kMsiconfHeaderSize + kMsiconfRecordSize, 0);
  const unsigned char word[4] = {'M', 'S', 'I', 'C'};
  std::memcpy(bytes.data(), word, sizeof word);
  bytes[kMsiconfHeaderSize + kMsiconfMajorOffset] = major;
  bytes[kMsiconfHeaderSize + kMsiconfMinorOffset] = minor;
  Crc32Calculator calculator;
  DWORD crc = Crc32Calculator::Finish(calculator.Update(
      kCrc32Initial, bytes.data() + kMsiconfHeaderSize, bytes.size() - kMsiconfHeaderSize));
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<unsigned char>(crc >> (8 * i));
  return bytes;
}

// Writes bytes to path, replacing any file there.
inline bool WriteFixtureFile(const wchar_t* path, const std::vector<unsigned char>& bytes) {
  ScopedHandle file(::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  if (!bytes.empty() && (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                      &written, nullptr) ||
                         written != bytes.size())) {
    return false;
  }
  return ::CloseHandle(file.release()) != FALSE;
}

}  // namespace product_fixture
