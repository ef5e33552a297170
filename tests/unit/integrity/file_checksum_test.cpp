/*
 * Checks CalculateCheckSum, which yields a CRC-32 of a file's bytes. Its results are compared with
 * known values and with a bit-at-a-time reference computed here, including a file long enough to
 * need several reads. It also checks that null arguments, a missing file and a folder make it
 * fail.
 */
#include "integrity/file_checksum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// Bit-at-a-time reference, independent of the table.
DWORD ReferenceCrc32(const std::vector<unsigned char>& bytes) {
  // Reflected CRC-32: start from all ones, fold each byte into the low bits, shift eight times and
  // complement at the end. 0u - (crc & 1) is all ones only when the low bit is set, so the
  // polynomial is XORed in only then. For no bytes the result is ~0xFFFFFFFF = 0.
  DWORD crc = 0xFFFFFFFF;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

std::vector<unsigned char> Bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

TEST(CalculateCheckSum, MatchesKnownValuesAndStreamsFilesLongerThanOneBlock) {
  // Two full read buffers of 256 KiB and a part of a third.
  std::vector<unsigned char> large(2 * 256 * 1024 + 5000);
  // A linear congruential sequence; bits 16 to 23 of each state become the byte, giving fixed data
  // without a stored table.
  unsigned seed = 12345;
  for (unsigned char& byte : large) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<unsigned char>(seed >> 16);
  }

  struct Case {
    const char* name;
    std::vector<unsigned char> content;
    DWORD expected;
  } cases[] = {
      {"check value", Bytes("123456789"), 0xCBF43926},
      {"abc", Bytes("abc"), 0x352441C2},  // 891568578, the buildinf.ini form
      {"empty", {}, 0},
      {"5000 bytes", std::vector<unsigned char>(large.begin(), large.begin() + 5000),
       ReferenceCrc32(std::vector<unsigned char>(large.begin(), large.begin() + 5000))},
      {"larger than the read buffer", large, ReferenceCrc32(large)},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes the same file name again.
    std::wstring path = folder.File(L"file.bin");
    ASSERT_TRUE(WriteBytes(path, c.content));
    // Preset so that a checksum left unwritten would show, as for the empty file, whose CRC is 0.
    DWORD checksum = 0x12345678;
    ASSERT_TRUE(CalculateCheckSum(path.c_str(), &checksum));
    EXPECT_EQ(c.expected, checksum);
  }
}

TEST(CalculateCheckSum, FailsWithoutArgumentsOrReadableFile) {
  TempFolder folder;
  std::wstring present = folder.File(L"present.bin");
  ASSERT_TRUE(WriteText(present, "abc"));
  std::wstring missing = folder.File(L"missing.bin");
  DWORD checksum = 0;

  EXPECT_FALSE(CalculateCheckSum(nullptr, &checksum));
  EXPECT_FALSE(CalculateCheckSum(present.c_str(), nullptr));
  EXPECT_FALSE(CalculateCheckSum(missing.c_str(), &checksum));
  // A directory path must fail like a missing file.
  EXPECT_FALSE(CalculateCheckSum(folder.path().c_str(), &checksum));  // a folder is no file
}
