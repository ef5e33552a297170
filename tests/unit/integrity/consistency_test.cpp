#include "integrity/file_consistency.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "integrity/sha256_text.h"
#include "platform/scoped_types.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// "abc": CRC-32 0x352441C2 and the MD5 text of RFC 1321's test suite.
constexpr DWORD kCrcAbc = 0x352441C2;
const char kMd5Abc[] = "900150983cd24fb0d6963f7d28e17f72";
// FIPS 180-4's "abc".
const char kSha256Abc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

ManifestSha256 Sha256Value(const char* text) {
  ManifestSha256 value = {};
  EXPECT_TRUE(ParseSha256Text(Widen(text).c_str(), value.digest));
  value.expectation = Sha256Expectation::kDigest;
  return value;
}

PackageFileInfo Package(DWORD length, DWORD crc, const char* md5Text) {
  PackageFileInfo info = {};
  wcscpy(info.fileName, L"package.exe");
  info.fileLength = length;
  info.crc32 = crc;
  std::strncpy(info.md5Text, md5Text, kMd5TextLength);
  return info;
}

class ConsistencyTest : public ::testing::Test {
 protected:
  std::wstring Write(const std::string& content) {
    std::wstring path = folder_.File(L"package.exe");
    EXPECT_TRUE(WriteText(path, content));
    return path;
  }
  TempFolder folder_;
};

}  // namespace

TEST_F(ConsistencyTest, PackageChecksStopAtTheFirstDifference) {
  struct Case {
    const char* name;
    std::string content;
    PackageFileInfo info;
    DWORD withCrc;     // CheckFileConsistency: 0 for success
    DWORD withoutCrc;  // VerifyCheckFileConsistency
  };
  const Case cases[] = {
      {"same file", "abc", Package(3, kCrcAbc, kMd5Abc), 0, 0},
      {"MD5 text in capitals", "abc", Package(3, kCrcAbc, "900150983CD24FB0D6963F7D28E17F72"), 0,
       0},
      {"one byte longer", "abcd", Package(3, kCrcAbc, kMd5Abc), 603, 603},
      {"truncated", "ab", Package(3, kCrcAbc, kMd5Abc), 603, 603},
      {"one byte changed", "abd", Package(3, kCrcAbc, kMd5Abc), 605, 607},
      {"other MD5 in manifest", "abc", Package(3, kCrcAbc, "00000000000000000000000000000000"), 607,
       607},
      {"MD5 text cut short", "abc", Package(3, kCrcAbc, "900150983cd24fb0d6963f7d28e17f7"), 607,
       607},
      {"empty file", "", Package(0, 0, "d41d8cd98f00b204e9800998ecf8427e"), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path = Write(c.content);
    DWORD error = 0;
    EXPECT_EQ(c.withCrc == 0, !!CheckFileConsistency(path.c_str(), &c.info, &error));
    EXPECT_EQ(c.withCrc, error);
    error = 0;
    EXPECT_EQ(c.withoutCrc == 0, !!VerifyCheckFileConsistency(path.c_str(), &c.info, &error));
    EXPECT_EQ(c.withoutCrc, error);
    // The build check has no CRC-32 and no error code.
    BuildFileInfo build = {};
    build.fileLength = c.info.fileLength;
    std::memcpy(build.md5Text, c.info.md5Text, sizeof(build.md5Text));
    EXPECT_EQ(c.withoutCrc == 0, !!VerifyBuildConsistency(path.c_str(), &build));
    EXPECT_TRUE(FileExists(path));  // a check never removes what it examines
  }
}

// Two full read buffers and a part of a third: every block counts in every
// sum, and a change in the last byte is found by the CRC-32 first.
TEST_F(ConsistencyTest, FileLargerThanTheReadBuffer) {
  std::vector<unsigned char> bytes(2 * 256 * 1024 + 1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 31 + 7);
  PackageFileInfo info =
      Package(static_cast<DWORD>(bytes.size()), 1650553929u, "fece09863db5e3557f103d69dd25d1df");
  info.sha256 = Sha256Value("a60893fd1875cc0cd65ed624e898a34f8aa60bd678fab634634253034f0c9f11");
  BuildFileInfo build = {};
  build.fileLength = info.fileLength;
  std::strcpy(build.md5Text, info.md5Text);
  build.sha256 = info.sha256;
  std::wstring path = folder_.File(L"package.exe");
  ASSERT_TRUE(WriteBytes(path, bytes));
  DWORD error = 0;
  EXPECT_TRUE(CheckFileConsistency(path.c_str(), &info, &error));
  EXPECT_TRUE(VerifyCheckFileConsistency(path.c_str(), &info, &error));
  EXPECT_TRUE(VerifyBuildConsistency(path.c_str(), &build));

  bytes.back() ^= 1;
  ASSERT_TRUE(WriteBytes(path, bytes));
  EXPECT_FALSE(CheckFileConsistency(path.c_str(), &info, &error));
  EXPECT_EQ(605u, error);
  error = 0;
  EXPECT_FALSE(VerifyCheckFileConsistency(path.c_str(), &info, &error));
  EXPECT_EQ(607u, error);
  EXPECT_FALSE(VerifyBuildConsistency(path.c_str(), &build));
}

// A record's SHA-256 is checked after the MD5, in the same read; a digest
// that differs, or a value that is no digest, fails as an MD5 mismatch does,
// each with a line of its own. Without one the checks are as they were.
TEST_F(ConsistencyTest, Sha256WhereTheRecordCarriesOne) {
  ManifestSha256 oneBitOff = Sha256Value(kSha256Abc);
  oneBitOff.digest[kSha256DigestSize - 1] ^= 0x01;
  ManifestSha256 unusable = {};
  unusable.expectation = Sha256Expectation::kUnusable;
  struct Case {
    const char* name;
    std::string content;
    const char* md5Text;
    ManifestSha256 sha256;
    DWORD withCrc;        // CheckFileConsistency: 0 for success
    DWORD withoutCrc;     // VerifyCheckFileConsistency; VerifyBuildConsistency passes with 0
    const wchar_t* line;  // logged by the failing checks
    size_t sha256Lines;   // lines on the SHA-256 of the three checks
  };
  const Case cases[] = {
      {"right", "abc", kMd5Abc, Sha256Value(kSha256Abc), 0, 0, nullptr, 0},
      {"absent", "abc", kMd5Abc, ManifestSha256{}, 0, 0, nullptr, 0},
      {"one bit off", "abc", kMd5Abc, oneBitOff, 607, 607,
       L"SHA-256 mismatch In INI "
       L"(ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ac), "
       L"From file (ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad)",
       3},
      {"no digest", "abc", kMd5Abc, unusable, 607, 607,
       L"SHA-256 In INI is not 64 hexadecimal digits.", 3},
      // The earlier steps decide first.
      {"MD5 wrong, SHA-256 right", "abc", "00000000000000000000000000000000",
       Sha256Value(kSha256Abc), 607, 607, L"MD5 mismatch In INI", 0},
      {"one byte changed, no digest", "abd", kMd5Abc, unusable, 605, 607, L"MD5 mismatch In INI",
       0},
      {"one byte longer, no digest", "abcd", kMd5Abc, unusable, 603, 603, L"File length mismatch",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path = Write(c.content);
    PackageFileInfo info = Package(3, kCrcAbc, c.md5Text);
    info.sha256 = c.sha256;
    BuildFileInfo build = {};
    build.fileLength = info.fileLength;
    std::strcpy(build.md5Text, info.md5Text);
    build.sha256 = info.sha256;
    LogCapture log(folder_);

    DWORD error = 0;
    EXPECT_EQ(c.withCrc == 0, !!CheckFileConsistency(path.c_str(), &info, &error));
    EXPECT_EQ(c.withCrc, error);
    error = 0;
    EXPECT_EQ(c.withoutCrc == 0, !!VerifyCheckFileConsistency(path.c_str(), &info, &error));
    EXPECT_EQ(c.withoutCrc, error);
    EXPECT_EQ(c.withoutCrc == 0, !!VerifyBuildConsistency(path.c_str(), &build));
    size_t sha256Lines = 0;
    for (const std::wstring& line : LogLines(log.Text())) {
      if (line.find(L"SHA-256") != std::wstring::npos) ++sha256Lines;
    }
    EXPECT_EQ(c.sha256Lines, sha256Lines) << Narrow(log.Text());
    if (c.line != nullptr) {
      EXPECT_TRUE(log.Contains(c.line)) << Narrow(log.Text());
    }
    log.Clear();
  }
}

TEST_F(ConsistencyTest, FilesThatCannotBeOpened) {
  PackageFileInfo info = Package(3, kCrcAbc, kMd5Abc);
  BuildFileInfo build = {};
  build.fileLength = 3;
  std::strcpy(build.md5Text, kMd5Abc);
  DWORD error = 0;

  std::wstring missing = folder_.File(L"absent.exe");
  EXPECT_FALSE(CheckFileConsistency(missing.c_str(), &info, &error));
  EXPECT_EQ(602u, error);
  EXPECT_FALSE(VerifyBuildConsistency(missing.c_str(), &build));

  // Held with no sharing: even the first read-only open fails.
  std::wstring path = Write("abc");
  {
    ScopedHandle exclusive(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(exclusive.valid());
    error = 0;
    EXPECT_FALSE(CheckFileConsistency(path.c_str(), &info, &error));
    EXPECT_EQ(602u, error);
  }
  // Held open for writing by someone who shares it: length and CRC-32 can be
  // read, but the read-sharing open for the MD5 is refused.
  {
    ScopedHandle writer(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.valid());
    error = 0;
    EXPECT_FALSE(CheckFileConsistency(path.c_str(), &info, &error));
    EXPECT_EQ(606u, error);
    error = 0;
    EXPECT_FALSE(VerifyCheckFileConsistency(path.c_str(), &info, &error));
    EXPECT_EQ(606u, error);
    EXPECT_FALSE(VerifyBuildConsistency(path.c_str(), &build));
  }
  // Every handle of the checks was closed again: the file can be taken alone.
  ScopedHandle alone(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(alone.valid());
}

TEST_F(ConsistencyTest, MissingArguments) {
  std::wstring path = Write("abc");
  PackageFileInfo info = Package(3, kCrcAbc, kMd5Abc);
  DWORD error = 0;
  EXPECT_FALSE(CheckFileConsistency(path.c_str(), &info, nullptr));
  EXPECT_FALSE(CheckFileConsistency(nullptr, &info, &error));
  EXPECT_EQ(601u, error);
  error = 0;
  EXPECT_FALSE(CheckFileConsistency(path.c_str(), nullptr, &error));
  EXPECT_EQ(601u, error);
  error = 0;
  EXPECT_FALSE(VerifyCheckFileConsistency(nullptr, &info, &error));
  EXPECT_EQ(601u, error);
  EXPECT_FALSE(VerifyBuildConsistency(nullptr, nullptr));
}

TEST_F(ConsistencyTest, LengthIsComparedInFullAboveFourGiB) {
  // A sparse file 4 GiB longer than the record: its length must not wrap
  // around to the record's.
  std::wstring path = Write("");
  {
    ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    LARGE_INTEGER size;
    size.QuadPart = 0x100000003LL;
    if (!::SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.get())) {
      GTEST_SKIP() << "no room for a sparse 4 GiB file";
    }
  }
  PackageFileInfo info = Package(3, kCrcAbc, kMd5Abc);
  DWORD error = 0;
  EXPECT_FALSE(VerifyCheckFileConsistency(path.c_str(), &info, &error));
  EXPECT_EQ(603u, error);
  ::DeleteFileW(path.c_str());
}
