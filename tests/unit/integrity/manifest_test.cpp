/*
 * Checks how the manifest readers fill BuildFileInfo and PackageFileInfo from ini files. The files
 * cover the build manifest, chosen by component and machine bitness; the UA_USE_ALT_DOWN_LOC flag;
 * the transposed service-pack manifest, whose sections are fields and whose keys are items;
 * package sections read through GetServicePackInfoEx; and the optional sha256 of each. The fixture
 * overrides the OS info source so that processor architecture and platform id come from
 * g_architecture and g_platform, which SetUp resets, while all other system information is real.
 * Each manifest goes to a new file through Write, and records are preset with values the reader
 * should not produce, so an unwritten field shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "integrity/build_manifest.h"
#include "integrity/package_manifest.h"
#include "integrity/sha256_text.h"
#include "platform/os_info_source.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// The MD5 and SHA-256 digests of "abc", in lower case.
const char kMd5Abc[] = "900150983cd24fb0d6963f7d28e17f72";
const char kSha256Abc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A machine whose architecture and platform a test chooses; everything else
// comes from the real source.
WORD g_architecture = PROCESSOR_ARCHITECTURE_AMD64;
// Reset in SetUp, because as file-scope values a change made in one test would carry into the
// next.
DWORD g_platform = VER_PLATFORM_WIN32_NT;

// Takes the real system information and replaces only the architecture.
void WINAPI FakeGetNativeSystemInfo(SYSTEM_INFO* info) {
  ::GetNativeSystemInfo(info);
  info->wProcessorArchitecture = g_architecture;
}
GetNativeSystemInfoFn FindFakeGetNativeSystemInfo() { return FakeGetNativeSystemInfo; }
// Fails whenever the real call fails; otherwise it replaces only the platform id.
BOOL WINAPI FakeGetVersionEx(OSVERSIONINFOW* info) {
  if (!::GetVersionExW(info)) return FALSE;
  info->dwPlatformId = g_platform;
  return TRUE;
}

class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // source_ is edited in place after override_ was given its address, so these two slots reach
    // the readers through that pointer.
    source_.findGetNativeSystemInfo = FindFakeGetNativeSystemInfo;
    source_.getVersionEx = FakeGetVersionEx;
    g_architecture = PROCESSOR_ARCHITECTURE_AMD64;
    g_platform = VER_PLATFORM_WIN32_NT;
  }

  // A new file each time, so that no cached copy of an earlier one is read.
  std::wstring Write(const std::string& text) {
    // ++count_ yields manifest1.ini, manifest2.ini and so on within one test.
    std::wstring path = folder_.File((L"manifest" + std::to_wstring(++count_) + L".ini").c_str());
    EXPECT_TRUE(WriteText(path, text));
    return path;
  }

  // Declared before override_, so it is built from the current source before override_ takes its
  // address.
  OsInfoSource source_ = CurrentOsInfoSource();  // in force from the start
  ScopedOsInfoSourceForTest override_{&source_};
  TempFolder folder_;
  int count_ = 0;
};

// Each of the four sections has its own name, length and checksum, so a read from the wrong
// section shows in every field.
const char kBuildManifest[] =
    "[CVAV32]\r\nfilename=av32.exe\r\nfilelength=1032\r\nchecksum="
    "11111111111111111111111111111111\r\n"
    "[CVAV64]\r\nfilename=av64.exe\r\nfilelength=1064\r\nchecksum="
    "22222222222222222222222222222222\r\n"
    "[CLAGNT32]\r\nfilename=ag32.exe\r\nfilelength=2032\r\nchecksum="
    "33333333333333333333333333333333\r\n"
    "[CLAGNT64]\r\nfilename=ag64.exe\r\nfilelength=2064\r\nchecksum="
    "44444444444444444444444444444444\r\n";

}  // namespace

TEST_F(ManifestTest, BuildInfoComesFromTheSectionOfComponentAndBitness) {
  struct Case {
    BOOL clientAgent;
    WORD architecture;
    const wchar_t* fileName;
    DWORD fileLength;
    const char* md5Text;
  };
  // clientAgent picks the CLAGNT sections over the CVAV ones. AMD64 and IA32_ON_WIN64 both select
  // a 64 section, and INTEL selects a 32 one.
  const Case cases[] = {
      {FALSE, PROCESSOR_ARCHITECTURE_AMD64, L"av64.exe", 1064, "22222222222222222222222222222222"},
      {FALSE, PROCESSOR_ARCHITECTURE_IA32_ON_WIN64, L"av64.exe", 1064,
       "22222222222222222222222222222222"},
      {FALSE, PROCESSOR_ARCHITECTURE_INTEL, L"av32.exe", 1032, "11111111111111111111111111111111"},
      {TRUE, PROCESSOR_ARCHITECTURE_AMD64, L"ag64.exe", 2064, "44444444444444444444444444444444"},
      {TRUE, PROCESSOR_ARCHITECTURE_INTEL, L"ag32.exe", 2032, "33333333333333333333333333333333"},
  };
  // One file serves every case; only g_architecture changes between them.
  std::wstring path = Write(kBuildManifest);
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.fileName));
    g_architecture = c.architecture;
    BuildFileInfo info = {};
    ASSERT_TRUE(GetBuildInfo(c.clientAgent, path.c_str(), &info));
    EXPECT_STREQ(c.fileName, info.fileName);
    EXPECT_EQ(c.fileLength, info.fileLength);
    EXPECT_STREQ(c.md5Text, info.md5Text);
  }
}

TEST_F(ManifestTest, BuildInfoValueForms) {
  struct Case {
    const char* length;
    const char* checksum;
    DWORD fileLength;
    const char* md5Text;
  };
  // filelength is read as a decimal prefix: "abc" gives 0, "12abc" gives 12, and a value past the
  // signed 32-bit range is held at 2147483647. The checksum keeps its first 32 characters as
  // written, capitals included, and a shorter value is kept whole.
  const Case cases[] = {
      {"10", kMd5Abc, 10, kMd5Abc},                   // decimal, not hexadecimal
      {"abc", kMd5Abc, 0, kMd5Abc},                   // not a number
      {"12abc", kMd5Abc, 12, kMd5Abc},                // leading digits count
      {"99999999999", kMd5Abc, 2147483647, kMd5Abc},  // beyond a signed 32-bit number
      {"1", "900150983CD24FB0D6963F7D28E17F72EXTRA", 1, "900150983CD24FB0D6963F7D28E17F72"},
      {"1", "9001", 1, "9001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.length) + " " + c.checksum);
    std::wstring path = Write(std::string("[CVAV64]\r\nfilename=setup.exe\r\nfilelength=") +
                              c.length + "\r\nchecksum=" + c.checksum + "\r\n");
    BuildFileInfo info = {};
    ASSERT_TRUE(GetBuildInfo(FALSE, path.c_str(), &info));
    EXPECT_EQ(c.fileLength, info.fileLength);
    EXPECT_STREQ(c.md5Text, info.md5Text);
  }
}

TEST_F(ManifestTest, BuildInfoFailsOnTheFirstMissingOrEmptyValue) {
  struct Case {
    std::string text;
    const wchar_t* fileName;  // what the record keeps
    DWORD fileLength;
  };
  const std::string longName(MAX_PATH, 'n');
  // Each case lacks one value. A CVAV32 section is not the one read on this 64-bit machine, so
  // nothing is written. Without filelength, the name is kept and the length stays 7. An empty
  // checksum leaves the name and the length 5 written but md5Text empty.
  const Case cases[] = {
      {"[CVAV32]\r\nfilename=a.exe\r\nfilelength=1\r\nchecksum=x\r\n", L"", 7},
      {"[CVAV64]\r\nfilename=\r\nfilelength=1\r\nchecksum=x\r\n", L"", 7},
      {"[CVAV64]\r\nfilename=a.exe\r\nchecksum=x\r\n", L"a.exe", 7},
      {"[CVAV64]\r\nfilename=a.exe\r\nfilelength=5\r\nchecksum=\r\n", L"a.exe", 5},
      // A name longer than the record holds is refused, not cut.
      {"[CVAV64]\r\nfilename=" + longName + "\r\nfilelength=5\r\nchecksum=x\r\n", L"", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::wstring path = Write(c.text);
    BuildFileInfo info = {};
    // Preset so it shows whether the length was written.
    info.fileLength = 7;
    EXPECT_FALSE(GetBuildInfo(FALSE, path.c_str(), &info));
    EXPECT_STREQ(c.fileName, info.fileName);
    EXPECT_EQ(c.fileLength, info.fileLength);
    EXPECT_STREQ("", info.md5Text);
  }
  BuildFileInfo info = {};
  std::wstring missing = folder_.File(L"absent.ini");
  // A missing file, a null path and a null record all fail.
  EXPECT_FALSE(GetBuildInfo(FALSE, missing.c_str(), &info));
  EXPECT_FALSE(GetBuildInfo(FALSE, nullptr, &info));
  EXPECT_FALSE(GetBuildInfo(FALSE, missing.c_str(), nullptr));
}

TEST_F(ManifestTest, BuildInfoNeedsAnNtSystem) {
  std::wstring path = Write(kBuildManifest);
  // A non-NT platform id makes the read fail before any name is stored.
  g_platform = VER_PLATFORM_WIN32_WINDOWS;
  BuildFileInfo info = {};
  EXPECT_FALSE(GetBuildInfo(FALSE, path.c_str(), &info));
  EXPECT_STREQ(L"", info.fileName);
}

TEST_F(ManifestTest, AlternateLocationOnlyForExactlyOne) {
  struct Case {
    const char* text;
    bool allowed;
  };
  // Only the value 1 under UA_DATA_SECTION allows it; 0, 2, an empty value, or the key placed in
  // another section do not.
  const Case cases[] = {
      {"[UA_DATA_SECTION]\r\nUA_USE_ALT_DOWN_LOC=1\r\n", true},
      {"[UA_DATA_SECTION]\r\nUA_USE_ALT_DOWN_LOC=0\r\n", false},
      {"[UA_DATA_SECTION]\r\nUA_USE_ALT_DOWN_LOC=2\r\n", false},
      {"[UA_DATA_SECTION]\r\nUA_USE_ALT_DOWN_LOC=\r\n", false},
      {"[CVAV64]\r\nUA_USE_ALT_DOWN_LOC=1\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::wstring path = Write(c.text);
    EXPECT_EQ(c.allowed, IsAltDownloadLocationAllowed(path.c_str()));
  }
  // A missing file and a null path both mean not allowed.
  EXPECT_FALSE(IsAltDownloadLocationAllowed(folder_.File(L"absent.ini").c_str()));
  EXPECT_FALSE(IsAltDownloadLocationAllowed(nullptr));
}

TEST_F(ManifestTest, ServicePackManifestIsTransposedWithHexadecimalFields) {
  // Every field section carries svpack as its key. The other key under download belongs to another
  // item and must not disturb the read.
  std::wstring path = Write(
      "[download]\r\nsvpack=sp1.exe\r\nother=x.exe\r\n"
      "[filelength]\r\nsvpack=10\r\n"
      "[checksum1]\r\nsvpack=352441c2\r\n"
      "[checksum2]\r\nsvpack=900150983CD24FB0D6963F7D28E17F72\r\n");
  PackageFileInfo info = {};
  DWORD error = 0;
  ASSERT_TRUE(GetServicePackName(path.c_str(), L"svpack", &info, &error));
  EXPECT_STREQ(L"sp1.exe", info.fileName);
  // filelength is hexadecimal in this form, so "10" reads as 16.
  EXPECT_EQ(16u, info.fileLength);
  EXPECT_EQ(0x352441C2u, info.crc32);
  // The md5 text keeps its capitals as written.
  EXPECT_STREQ("900150983CD24FB0D6963F7D28E17F72", info.md5Text);
  EXPECT_EQ(0u, error);
}

TEST_F(ManifestTest, ServicePackHexadecimalFieldsReadAtMostEightDigits) {
  struct Case {
    const char* value;
    DWORD parsed;  // the field starts at 7
  };
  // Fields are hexadecimal with at most eight digits: "123456789" keeps its first eight,
  // 0x12345678. A value with no digits leaves the preset 7 in place, yet the call still succeeds.
  // "ff zz" stops at the blank and gives 0xFF.
  const Case cases[] = {
      {"DEADBEEF", 0xDEADBEEF},
      {"123456789", 0x12345678},
      {"zz", 7},
      {"ff zz", 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::wstring path = Write(std::string("[download]\r\nsvpack=a.exe\r\n[filelength]\r\nsvpack=") +
                              c.value + "\r\n[checksum1]\r\nsvpack=" + c.value +
                              "\r\n[checksum2]\r\nsvpack=" + kMd5Abc + "\r\n");
    PackageFileInfo info = {};
    info.fileLength = 7;
    info.crc32 = 7;
    DWORD error = 0;
    ASSERT_TRUE(GetServicePackName(path.c_str(), L"svpack", &info, &error));
    EXPECT_EQ(c.parsed, info.fileLength);
    EXPECT_EQ(c.parsed, info.crc32);
  }
}

TEST_F(ManifestTest, ServicePackManifestErrors) {
  // A complete manifest for svpack; each unreadable case below lacks one piece of it.
  const std::string full =
      std::string("[download]\r\nsvpack=a.exe\r\n[filelength]\r\nsvpack=1\r\n") +
      "[checksum1]\r\nsvpack=1\r\n[checksum2]\r\nsvpack=" + kMd5Abc + "\r\n";
  struct Case {
    std::string text;
    const wchar_t* item;
  };
  // Each case sets error 591: an item the manifest lacks, an empty name, a missing filelength,
  // checksum1 or checksum2, and a name of MAX_PATH characters. full.substr(full.find("[f")) keeps
  // full from [filelength] on, so in the last case only the name differs.
  const Case unreadable[] = {
      {full, L"other"},
      {"[download]\r\nsvpack=\r\n", L"svpack"},
      {"[download]\r\nsvpack=a.exe\r\n[checksum1]\r\nsvpack=1\r\n[checksum2]\r\nsvpack=1\r\n",
       L"svpack"},
      {"[download]\r\nsvpack=a.exe\r\n[filelength]\r\nsvpack=1\r\n[checksum2]\r\nsvpack=1\r\n",
       L"svpack"},
      {"[download]\r\nsvpack=a.exe\r\n[filelength]\r\nsvpack=1\r\n[checksum1]\r\nsvpack=1\r\n",
       L"svpack"},
      {"[download]\r\nsvpack=" + std::string(MAX_PATH, 'n') + "\r\n" + full.substr(full.find("[f")),
       L"svpack"},
  };
  for (const Case& c : unreadable) {
    SCOPED_TRACE(c.text);
    std::wstring path = Write(c.text);
    PackageFileInfo info = {};
    DWORD error = 0;
    EXPECT_FALSE(GetServicePackName(path.c_str(), c.item, &info, &error));
    EXPECT_EQ(591u, error);
  }

  std::wstring path = Write(full);
  PackageFileInfo info = {};
  DWORD error = 0;
  // With no error slot, the call fails and there is nowhere to report a code.
  EXPECT_FALSE(GetServicePackName(path.c_str(), L"svpack", &info, nullptr));
  EXPECT_FALSE(GetServicePackName(nullptr, L"svpack", &info, &error));
  // A null path, item or record gives 590 instead of 591.
  EXPECT_EQ(590u, error);
  // Reset before each call, so each 590 comes from that call.
  error = 0;
  EXPECT_FALSE(GetServicePackName(path.c_str(), nullptr, &info, &error));
  EXPECT_EQ(590u, error);
  error = 0;
  EXPECT_FALSE(GetServicePackName(path.c_str(), L"svpack", nullptr, &error));
  EXPECT_EQ(590u, error);
}

TEST_F(ManifestTest, PackageSectionsReadDecimalLengthAndLeaveTheCrcAlone) {
  std::wstring path = Write(
      "[CLAGNT32]\r\nfilename=clagnt.exe\r\nfilelength=10\r\n"
      "checksum=900150983cd24fb0d6963f7d28e17f72ffff\r\n"
      "[CVAV32]\r\nfilename=av.exe\r\nfilelength=20\r\n");
  PackageFileInfo info = {};
  // GetServicePackInfoEx does not write crc32, so this preset must survive the read.
  info.crc32 = 0xABCD;
  DWORD error = 0;
  // Reads the section named by the item. filelength is decimal here, so 10 gives 10 where the
  // transposed form gave 16, and only the first 32 characters of checksum are kept.
  ASSERT_TRUE(GetServicePackInfoEx(path.c_str(), L"CLAGNT32", &info, &error));
  EXPECT_STREQ(L"clagnt.exe", info.fileName);
  EXPECT_EQ(10u, info.fileLength);
  EXPECT_EQ(0xABCDu, info.crc32);
  EXPECT_STREQ(kMd5Abc, info.md5Text);

  // CVAV32 has no checksum and CVAV64 has no section; both give 591.
  EXPECT_FALSE(GetServicePackInfoEx(path.c_str(), L"CVAV32", &info, &error));
  EXPECT_EQ(591u, error);
  error = 0;
  EXPECT_FALSE(GetServicePackInfoEx(path.c_str(), L"CVAV64", &info, &error));
  EXPECT_EQ(591u, error);
}

TEST_F(ManifestTest, ConfigSectionNamesTheTenantFileWithoutReadingTheManifest) {
  std::wstring absent = folder_.File(L"absent.ini");
  // Any capitalisation of config names clagnt.dat and succeeds even though the manifest file does
  // not exist; fileLength keeps its preset 5.
  for (const wchar_t* section : {L"config", L"CONFIG", L"Config"}) {
    PackageFileInfo info = {};
    info.fileLength = 5;
    DWORD error = 0;
    ASSERT_TRUE(GetServicePackInfoEx(absent.c_str(), section, &info, &error));
    EXPECT_STREQ(L"clagnt.dat", info.fileName);
    EXPECT_EQ(5u, info.fileLength);
  }
  PackageFileInfo info = {};
  DWORD error = 0;
  // The path is still required, so null gives 590, and a null error slot makes the call fail as
  // well.
  EXPECT_FALSE(GetServicePackInfoEx(nullptr, L"config", &info, &error));
  EXPECT_EQ(590u, error);
  EXPECT_FALSE(GetServicePackInfoEx(absent.c_str(), L"config", &info, nullptr));
}

// The optional sha256 of each manifest: the build manifest's section, a
// package section of the client-agent manifest, and the transposed
// manifests' section "sha256" with the item as its key. Each read starts from
// a record that holds another digest, so a stale value would show.
TEST_F(ManifestTest, Sha256ValueForms) {
  // The expected digest bytes of "abc", parsed from the lower-case text.
  BYTE abc[kSha256DigestSize] = {};
  ASSERT_TRUE(ParseSha256Text(testing_support::Widen(kSha256Abc).c_str(), abc));
  const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  struct Case {
    const char* name;
    bool present;  // false: no sha256 key at all
    std::string value;
    Sha256Expectation expectation;
  };
  // An absent or empty value means no expectation. Exactly 64 hexadecimal digits in either case
  // give a digest. A wrong length, a letter past f, an inner blank or a 0x prefix make the value
  // unusable rather than being trimmed or skipped.
  const Case cases[] = {
      {"absent", false, "", Sha256Expectation::kNone},
      {"empty", true, "", Sha256Expectation::kNone},
      {"right", true, kSha256Abc, Sha256Expectation::kDigest},
      {"capitals", true, upper, Sha256Expectation::kDigest},
      {"63 digits", true, upper.substr(0, 63), Sha256Expectation::kUnusable},
      {"65 digits", true, upper + "0", Sha256Expectation::kUnusable},
      {"a letter past f", true, "g" + upper.substr(1), Sha256Expectation::kUnusable},
      {"a blank inside", true, upper.substr(0, 32) + " " + upper.substr(33),
       Sha256Expectation::kUnusable},
      {"0x first", true, "0x" + upper.substr(2), Sha256Expectation::kUnusable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // When absent, the key is left out of every manifest, and the transposed one has no sha256
    // section at all.
    const std::string key = c.present ? "sha256=" + c.value + "\r\n" : "";
    const std::string values = "filelength=3\r\nchecksum=" + std::string(kMd5Abc) + "\r\n";
    std::wstring build = Write("[CVAV64]\r\nfilename=setup.exe\r\n" + values + key);
    std::wstring agent = Write("[CLAGNT32]\r\nfilename=clagnt.exe\r\n" + values + key);
    // The other key holds a valid digest, so reading the wrong key would report kDigest.
    std::wstring transposed = Write(
        "[download]\r\nsvpack=sp.exe\r\n[filelength]\r\nsvpack=3\r\n"
        "[checksum1]\r\nsvpack=352441c2\r\n[checksum2]\r\nsvpack=" +
        std::string(kMd5Abc) + "\r\n" +
        (c.present
             ? std::string("[sha256]\r\nother=") + kSha256Abc + "\r\nsvpack=" + c.value + "\r\n"
             : ""));
    // 0xEE followed by zeros is a digest no case expects; with kDigest, an expectation left
    // unwritten would show.
    const ManifestSha256 stale = {Sha256Expectation::kDigest, {0xEE}};
    auto expect = [&](const ManifestSha256& read) {
      EXPECT_EQ(c.expectation, read.expectation);
      // Digest bytes are compared only when one is expected.
      if (c.expectation == Sha256Expectation::kDigest) {
        EXPECT_EQ(0, std::memcmp(abc, read.digest, kSha256DigestSize));
      }
    };

    BuildFileInfo buildInfo = {};
    buildInfo.sha256 = stale;
    ASSERT_TRUE(GetBuildInfo(FALSE, build.c_str(), &buildInfo));
    expect(buildInfo.sha256);
    // The md5 text is still read alongside the sha256.
    EXPECT_STREQ(kMd5Abc, buildInfo.md5Text);

    PackageFileInfo package = {};
    package.sha256 = stale;
    DWORD error = 0;
    ASSERT_TRUE(GetServicePackInfoEx(agent.c_str(), L"CLAGNT32", &package, &error));
    expect(package.sha256);
    package = {};
    package.sha256 = stale;
    // package was cleared and given the stale value again, so this read cannot pass on the
    // previous read's result.
    ASSERT_TRUE(GetServicePackName(transposed.c_str(), L"svpack", &package, &error));
    expect(package.sha256);
    EXPECT_EQ(0u, error);
  }
}
