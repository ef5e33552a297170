/*
 * Checks CMd5 and the MD5 text helpers. It hashes buffers, files by path and open handles, using
 * the RFC 1321 suite and fixed values, and feeds the Init, Update and Final steps one byte at a
 * time. It also checks that operations fail on null pointers. CountingMd5 overrides the two
 * virtual steps to count calls, showing that MD5Update, MD5Final and CalculateBufferMD5 reach
 * MD5Update and MD5Transform through the IMd5 interface. The Compare operations report a match
 * through a flag, and FormatMD5Text and IsSameMD5Text turn a digest into lower-case text and
 * compare manifest text without regard to case.
 */
#include "integrity/md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integrity/md5_text.h"
#include "platform/scoped_types.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

struct KnownDigest {
  const char* message;
  const char* text;
};

// The test suite of RFC 1321, appendix A.5.
const KnownDigest kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Formats into 32 characters plus a terminator; EXPECT is used rather than ASSERT because this
// helper returns a value.
std::string Text(const BYTE* digest) {
  char text[kMd5TextLength + 1];
  EXPECT_TRUE(FormatMD5Text(digest, text, sizeof text));
  return text;
}

const BYTE* Data(const std::string& text) { return reinterpret_cast<const BYTE*>(text.c_str()); }

std::vector<unsigned char> PseudoRandomBytes(size_t count) {
  std::vector<unsigned char> bytes(count);
  // A linear congruential step from seed 7; bits 16 to 23 of each state form the byte.
  unsigned seed = 7;
  for (unsigned char& byte : bytes) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<unsigned char>(seed >> 16);
  }
  return bytes;
}

// Counts the calls that reach the last two slots.
class CountingMd5 : public CMd5 {
 public:
  BOOL MD5Update(MD5Context* context, const BYTE* data, DWORD length) override {
    ++updates;
    // Forwards to CMd5, so the digest stays correct while the calls are counted.
    return CMd5::MD5Update(context, data, length);
  }
  BOOL MD5Transform(const UINT32* block, UINT32* state) override {
    ++transforms;
    return CMd5::MD5Transform(block, state);
  }
  int updates = 0;
  int transforms = 0;
};

}  // namespace

TEST(Md5, RfcSuiteFromBuffersAndFiles) {
  TempFolder folder;
  // One object serves every case, so no digest may depend on an earlier call.
  CMd5 md5;
  for (const KnownDigest& known : kRfcSuite) {
    SCOPED_TRACE(known.message);
    std::string message = known.message;
    BYTE digest[kMd5DigestSize] = {};
    ASSERT_TRUE(md5.CalculateBufferMD5(Data(message), static_cast<DWORD>(message.size()), digest));
    EXPECT_EQ(known.text, Text(digest));

    std::wstring path = folder.File(L"message.txt");
    ASSERT_TRUE(WriteText(path, message));
    BYTE fileDigest[kMd5DigestSize] = {};
    // CalculateFileMD5 takes a narrow path, hence Narrow.
    ASSERT_TRUE(md5.CalculateFileMD5(Narrow(path).c_str(), fileDigest));
    EXPECT_EQ(known.text, Text(fileDigest));
  }
}

TEST(Md5, FileOfSeveralReadBlocksMatchesItsBuffer) {
  // A file that does not end on a 64-byte block.
  std::vector<unsigned char> bytes = PseudoRandomBytes(3000);
  TempFolder folder;
  std::wstring path = folder.File(L"large.bin");
  ASSERT_TRUE(WriteBytes(path, bytes));
  CMd5 md5;
  BYTE fromBuffer[kMd5DigestSize];
  BYTE fromFile[kMd5DigestSize];
  ASSERT_TRUE(md5.CalculateBufferMD5(bytes.data(), static_cast<DWORD>(bytes.size()), fromBuffer));
  ASSERT_TRUE(md5.CalculateFileMD5(Narrow(path).c_str(), fromFile));
  EXPECT_EQ(Text(fromBuffer), Text(fromFile));
}

// Lengths on both sides of the 64-byte blocks and of the 56-byte mark where
// the padding needs a second block; bytes (i * 31 + 7) mod 256.
TEST(Md5, LengthsAroundBlockBoundariesInOnePieceAndByteByByte) {
  // 55 bytes leave room for the 0x80 byte and the 8-byte length in one block (55 + 1 + 8 = 64); 56
  // do not, so their padding spills into a second block. 119 and 120 repeat this one block later.
  const struct {
    size_t length;
    const char* text;
  } cases[] = {
      {55, "c9e512626618c9980ef21a96597af94c"},   {56, "ecde7caa08e9f5657c863df107cac60a"},
      {57, "b17b1a018dd6a4d1edda8aca15f17846"},   {63, "2f0301069e1c40af7f6c8f843b1b13f2"},
      {64, "b6bf87c24b1bc334e2541387a92b981b"},   {65, "f168246f08b6134d66bd2a10343fa9f1"},
      {119, "d5dc3d8264de3aa24dee105910ee27fe"},  {120, "bcc139b3848923904860d1eefd6e5923"},
      {121, "10aac7fe9e1def45870b0aa1c3a2faf0"},  {127, "27670172396247fa5f68637f13f8933d"},
      {128, "3e85b70ffc8df5c735ecf2a8f14f1bee"},  {129, "e45ecac9930fe93de302f98ba673ba36"},
      {1000, "2b1e78d5765de9e10495a01412a1cf22"},
  };
  CMd5 md5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<BYTE> bytes(c.length);
    for (size_t i = 0; i < c.length; ++i) bytes[i] = static_cast<BYTE>(i * 31 + 7);
    BYTE digest[kMd5DigestSize];
    ASSERT_TRUE(md5.CalculateBufferMD5(bytes.data(), static_cast<DWORD>(c.length), digest));
    EXPECT_EQ(c.text, Text(digest));

    MD5Context context;
    ASSERT_TRUE(md5.MD5Init(&context));
    // One byte per call makes the context buffer every partial block.
    for (BYTE byte : bytes) ASSERT_TRUE(md5.MD5Update(&context, &byte, 1));
    ASSERT_TRUE(md5.MD5Final(&context));
    // After MD5Final, the result sits in context.digest.
    EXPECT_EQ(c.text, Text(context.digest));
  }
}

// Two full read buffers and a part of a third, through both file paths.
TEST(Md5, FileLargerThanTheReadBuffer) {
  std::vector<unsigned char> bytes(2 * 256 * 1024 + 1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 31 + 7);
  const char kExpected[] = "fece09863db5e3557f103d69dd25d1df";
  TempFolder folder;
  std::wstring path = folder.File(L"larger.bin");
  ASSERT_TRUE(WriteBytes(path, bytes));
  CMd5 md5;
  BYTE digest[kMd5DigestSize];
  ASSERT_TRUE(md5.CalculateFileMD5(Narrow(path).c_str(), digest));
  EXPECT_EQ(kExpected, Text(digest));
  // A handle of its own for CalculateMD5, which takes a handle instead of a path.
  ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  ASSERT_TRUE(md5.CalculateMD5(file.get(), digest));
  EXPECT_EQ(kExpected, Text(digest));
}

TEST(Md5, CalculateMD5HashesFromTheCurrentPositionAndLeavesTheHandleOpen) {
  std::vector<unsigned char> bytes = PseudoRandomBytes(2500);
  TempFolder folder;
  std::wstring path = folder.File(L"handle.bin");
  ASSERT_TRUE(WriteBytes(path, bytes));
  ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  // SetFilePointer returns the new position, 700, on success.
  ASSERT_EQ(700u, ::SetFilePointer(file.get(), 700, nullptr, FILE_BEGIN));

  CMd5 md5;
  BYTE digest[kMd5DigestSize];
  BYTE rest[kMd5DigestSize];
  ASSERT_TRUE(md5.CalculateMD5(file.get(), digest));
  // The bytes from 700 to the end, 2500 - 700 = 1800 of them.
  ASSERT_TRUE(md5.CalculateBufferMD5(bytes.data() + 700, 1800, rest));
  EXPECT_EQ(Text(rest), Text(digest));

  // Still open: it can be rewound and read by the caller.
  ASSERT_EQ(0u, ::SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN));
  BYTE first = 0;
  DWORD read = 0;
  ASSERT_TRUE(::ReadFile(file.get(), &first, 1, &read, nullptr));
  EXPECT_EQ(1u, read);
  EXPECT_EQ(bytes[0], first);
}

TEST(Md5, CalculateMD5FailsOnHandlesItCannotRead) {
  TempFolder folder;
  std::wstring path = folder.File(L"writeonly.bin");
  ASSERT_TRUE(WriteText(path, "abc"));
  // Opened for writing only, so reading through it fails.
  ScopedHandle writeOnly(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writeOnly.valid());

  CMd5 md5;
  BYTE digest[kMd5DigestSize];
  // INVALID_HANDLE_VALUE, a handle without read access and a null digest all fail.
  EXPECT_FALSE(md5.CalculateMD5(INVALID_HANDLE_VALUE, digest));
  EXPECT_FALSE(md5.CalculateMD5(writeOnly.get(), digest));
  EXPECT_FALSE(md5.CalculateMD5(writeOnly.get(), nullptr));
}

TEST(Md5, CompareSetsTheEqualFlagAndFailsOnlyWhenNoDigestCanBeComputed) {
  TempFolder folder;
  std::wstring path = folder.File(L"abc.txt");
  ASSERT_TRUE(WriteText(path, "abc"));
  std::string narrowPath = Narrow(path);
  std::string missing = Narrow(folder.File(L"missing.txt"));
  CMd5 md5;
  BYTE right[kMd5DigestSize];
  ASSERT_TRUE(md5.CalculateBufferMD5(Data("abc"), 3, right));
  BYTE wrong[kMd5DigestSize];
  std::copy(right, right + kMd5DigestSize, wrong);
  // Flips the lowest bit of the last byte, so the two digests differ in a single bit.
  wrong[15] ^= 1;

  // 7 is neither TRUE nor FALSE, so any write to the flag shows.
  BOOL equal = 7;
  EXPECT_TRUE(md5.CompareBufferMD5(Data("abc"), 3, right, &equal));
  EXPECT_EQ(TRUE, equal);
  EXPECT_TRUE(md5.CompareBufferMD5(Data("abc"), 3, wrong, &equal));
  EXPECT_EQ(FALSE, equal);
  EXPECT_TRUE(md5.CompareFileMD5(narrowPath.c_str(), right, &equal));
  EXPECT_EQ(TRUE, equal);
  EXPECT_TRUE(md5.CompareFileMD5(narrowPath.c_str(), wrong, &equal));
  EXPECT_EQ(FALSE, equal);

  // A missing file yields no digest, so the call fails and the flag is set to FALSE rather than
  // left at TRUE.
  equal = TRUE;
  EXPECT_FALSE(md5.CompareFileMD5(missing.c_str(), right, &equal));
  EXPECT_EQ(FALSE, equal);
}

TEST(Md5, MissingPointersFailEveryOperation) {
  CMd5 md5;
  BYTE digest[kMd5DigestSize] = {};
  BOOL equal = FALSE;
  MD5Context context;
  UINT32 words[16] = {};
  const char* path = "x";
  const BYTE* data = Data("x");

  EXPECT_FALSE(md5.CalculateFileMD5(nullptr, digest));
  EXPECT_FALSE(md5.CalculateFileMD5(path, nullptr));
  // A null buffer fails even with length 0.
  EXPECT_FALSE(md5.CalculateBufferMD5(nullptr, 0, digest));
  EXPECT_FALSE(md5.CalculateBufferMD5(data, 1, nullptr));
  EXPECT_FALSE(md5.CompareFileMD5(nullptr, digest, &equal));
  EXPECT_FALSE(md5.CompareFileMD5(path, nullptr, &equal));
  EXPECT_FALSE(md5.CompareFileMD5(path, digest, nullptr));
  EXPECT_FALSE(md5.CompareBufferMD5(nullptr, 1, digest, &equal));
  EXPECT_FALSE(md5.CompareBufferMD5(data, 1, nullptr, &equal));
  EXPECT_FALSE(md5.CompareBufferMD5(data, 1, digest, nullptr));
  EXPECT_FALSE(md5.MD5Init(nullptr));
  // Initialised so the Update calls below can fail only because of their null argument.
  ASSERT_TRUE(md5.MD5Init(&context));
  EXPECT_FALSE(md5.MD5Update(nullptr, data, 1));
  EXPECT_FALSE(md5.MD5Update(&context, nullptr, 1));
  EXPECT_FALSE(md5.MD5Final(nullptr));
  EXPECT_FALSE(md5.MD5Transform(nullptr, context.state));
  EXPECT_FALSE(md5.MD5Transform(words, nullptr));
}

// Code elsewhere reaches the operations through the interface's table, and
// MD5Update and MD5Final themselves go through the table to the later slots.
TEST(Md5, SixtyFourBytesTakeOneTransformInUpdateAndReachTwoAfterFinal) {
  std::vector<unsigned char> bytes = PseudoRandomBytes(64);
  CountingMd5 counting;
  // Called through the interface reference, so each call dispatches virtually.
  IMd5& md5 = counting;
  MD5Context context;
  ASSERT_TRUE(md5.MD5Init(&context));

  // 64 bytes fill exactly one block, which is transformed at once.
  ASSERT_TRUE(md5.MD5Update(&context, bytes.data(), 64));
  EXPECT_EQ(1, counting.transforms);
  EXPECT_EQ(1, counting.updates);

  ASSERT_TRUE(md5.MD5Final(&context));
  EXPECT_EQ(2, counting.transforms);  // the padding block
  EXPECT_EQ(3, counting.updates);     // the padding and the bit count, through the table

  BYTE expected[kMd5DigestSize];
  CMd5 plain;
  ASSERT_TRUE(plain.CalculateBufferMD5(bytes.data(), 64, expected));
  EXPECT_EQ(Text(expected), Text(context.digest));

  // The whole-buffer operation goes through the same slots.
  counting.transforms = 0;
  counting.updates = 0;
  BYTE digest[kMd5DigestSize];
  // One update for the data and two from the final step, with the same two transforms.
  ASSERT_TRUE(md5.CalculateBufferMD5(bytes.data(), 64, digest));
  EXPECT_EQ(2, counting.transforms);
  EXPECT_EQ(3, counting.updates);
}

TEST(Md5Text, RendersLowerCaseAndComparesWithoutRegardToCase) {
  const BYTE digest[kMd5DigestSize] = {0x00, 0x01, 0x0a, 0x10, 0x7f, 0x80, 0xab, 0xcd,
                                       0xef, 0xff, 0x90, 0x09, 0x5a, 0xa5, 0x3c, 0xc3};
  char text[kMd5TextLength + 1];
  ASSERT_TRUE(FormatMD5Text(digest, text, sizeof text));
  EXPECT_STREQ("00010a107f80abcdefff90095aa53cc3", text);
  // One character short, with no room for the terminator, so formatting fails and leaves an empty
  // string.
  char small[kMd5TextLength];
  EXPECT_FALSE(FormatMD5Text(digest, small, sizeof small));
  EXPECT_STREQ("", small);

  struct Case {
    const char* manifest;
    bool same;
  } cases[] = {
      {"00010a107f80abcdefff90095aa53cc3", true},
      {"00010A107F80ABCDEFFF90095AA53CC3", true},  // manifests may carry capitals
      {"00010a107f80abcdefff90095aa53cc4", false},
      {"00010a107f80abcdefff90095aa53cc", false},
      {"00010a107f80abcdefff90095aa53cc3 ", false},
      {"", false},
  };
  // Only 32 hexadecimal characters equal to the digest match. A changed last digit, a missing
  // digit, a trailing blank or an empty string do not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    EXPECT_EQ(c.same, IsSameMD5Text(c.manifest, text));
  }
  // A null on either side never matches.
  EXPECT_FALSE(IsSameMD5Text(nullptr, text));
  EXPECT_FALSE(IsSameMD5Text(text, nullptr));
}
