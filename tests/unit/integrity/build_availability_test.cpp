/*
 * Tests IsBuildAvailable, which decides whether a downloaded build is ready from three sources:
 * config\buildinf.ini, the build folder's vexadef.ini manifest, and the CRC-32 values of the build
 * file and clean.exe. SetUp lays out a complete, matching build in the test program's own folder,
 * and each case changes one piece of it. The expected result is BUILD_NOT_AVAILABLE when
 * buildinf.ini is missing, its download value is anything but the text 0, or a CRC value is empty.
 * It is BUILD_INCONSISTENT when the files do not match. The out buffer receives the build's file
 * name from the manifest, within the size the caller gives.
 */
#include "integrity/build_availability.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// Build file "123456789": CRC-32 0xCBF43926, above 2^31 so that the decimal
// value in buildinf.ini must be read wider than a signed 32-bit number.
const char kBuildCrc[] = "3421780262";
// clean.exe "abc": CRC-32 0x352441C2.
const char kCleanCrc[] = "891568578";

// Both sections name the same 9-byte setup.exe, so the manifest has an entry for this system; a
// complete build still passes with checksum=x, so that value does not decide the outcome here.
const char kManifest[] =
    "[CVAV64]\r\nfilename=setup.exe\r\nfilelength=9\r\nchecksum=x\r\n"
    "[CVAV32]\r\nfilename=setup.exe\r\nfilelength=9\r\nchecksum=x\r\n";

// Lays out a complete build in the test program's own folder, which is the
// program folder the checks look at, and removes it again.
class BuildAvailabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = ProgramFolder();
    ::CreateDirectoryW((folder_ + L"build").c_str(), nullptr);
    ::CreateDirectoryW((folder_ + L"config").c_str(), nullptr);
    ASSERT_TRUE(WriteText(folder_ + L"build\\vexadef.ini", kManifest));
    ASSERT_TRUE(WriteText(folder_ + L"build\\setup.exe", "123456789"));
    ASSERT_TRUE(WriteText(folder_ + L"clean.exe", "abc"));
    // download=0 marks a finished download, and the two CRC values match the clean.exe and
    // setup.exe written just above.
    WriteBuildInf(std::string("[vexabldn_info]\r\ndownload=0\r\nclean.exe=") + kCleanCrc +
                  "\r\nbuild.exe=" + kBuildCrc + "\r\n");
  }
  // config itself is left in place; the per-case loops call TearDown and then SetUp to get back a
  // complete build.
  void TearDown() override {
    RemoveTree(folder_ + L"build\\");
    ::DeleteFileW((folder_ + L"clean.exe").c_str());
    ::DeleteFileW((folder_ + L"config\\buildinf.ini").c_str());
  }
  void WriteBuildInf(const std::string& text) {
    ASSERT_TRUE(WriteText(folder_ + L"config\\buildinf.ini", text));
  }

  std::wstring folder_;
};

}  // namespace

TEST_F(BuildAvailabilityTest, CompleteBuildIsAvailable) {
  // The out slot starts with other text, so the test sees it overwritten.
  wchar_t name[50] = L"stale";
  EXPECT_EQ(BUILD_AVAILABLE, IsBuildAvailable(name, 50));
  EXPECT_STREQ(L"setup.exe", name);
}

TEST_F(BuildAvailabilityTest, BuildInfSaysWhetherThereIsABuild) {
  const std::string crcs =
      std::string("clean.exe=") + kCleanCrc + "\r\nbuild.exe=" + kBuildCrc + "\r\n";
  struct Case {
    std::string text;
    int result;
  };
  const Case cases[] = {
      {"[vexabldn_info]\r\n" + crcs, BUILD_NOT_AVAILABLE},  // download defaults to "1"
      {"[vexabldn_info]\r\ndownload=00\r\n" + crcs, BUILD_NOT_AVAILABLE},
      {"[vexabldn_info]\r\ndownload=\r\n" + crcs, BUILD_NOT_AVAILABLE},
      {"[vexabldn_info]\r\ndownload=1\r\n" + crcs, BUILD_NOT_AVAILABLE},
      {std::string("[vexabldn_info]\r\ndownload=0\r\nclean.exe=") + kCleanCrc +
           "\r\nbuild.exe=\r\n",
       BUILD_NOT_AVAILABLE},
      {std::string("[vexabldn_info]\r\ndownload=0\r\nclean.exe=\r\nbuild.exe=") + kBuildCrc +
           "\r\n",
       BUILD_NOT_AVAILABLE},
      // Absent CRC keys default to 1, which no file here has.
      {"[vexabldn_info]\r\ndownload=0\r\n", BUILD_INCONSISTENT},
      {"[vexabldn_info]\r\ndownload=0\r\n" + crcs, BUILD_AVAILABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteBuildInf(c.text);
    wchar_t name[50] = {};
    EXPECT_EQ(c.result, IsBuildAvailable(name, 50));
  }
  ::DeleteFileW((folder_ + L"config\\buildinf.ini").c_str());
  // Without buildinf.ini there is no build, and a null name slot gets the same answer.
  wchar_t name[50] = {};
  EXPECT_EQ(BUILD_NOT_AVAILABLE, IsBuildAvailable(name, 50));
  EXPECT_EQ(BUILD_NOT_AVAILABLE, IsBuildAvailable(nullptr, 50));
}

TEST_F(BuildAvailabilityTest, FilesThatDoNotMatchMakeTheBuildInconsistent) {
  struct Case {
    const char* name;
    const wchar_t* file;  // replaced (or removed when content is null)
    const char* content;
    const wchar_t* buildName;  // what the out slot holds afterwards
  };
  // The out slot differs by case: a changed or missing build file, or a changed clean.exe, still
  // reports setup.exe. A missing clean.exe, a missing manifest, or a manifest without this
  // system's section leaves the slot empty.
  const Case cases[] = {
      {"clean.exe changed", L"clean.exe", "abd", L"setup.exe"},
      {"build changed", L"build\\setup.exe", "123456780", L"setup.exe"},
      {"build missing", L"build\\setup.exe", nullptr, L"setup.exe"},
      {"clean.exe missing", L"clean.exe", nullptr, L""},
      {"manifest missing", L"build\\vexadef.ini", nullptr, L""},
      {"manifest without this system's section", L"build\\vexadef.ini",
       "[CLAGNT64]\r\nfilename=setup.exe\r\nfilelength=9\r\nchecksum=x\r\n", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh complete build, so one case's change does not carry into the
    // next.
    TearDown();
    SetUp();
    std::wstring path = folder_ + c.file;
    if (c.content == nullptr) {
      ASSERT_TRUE(::DeleteFileW(path.c_str()));
    } else {
      ASSERT_TRUE(WriteText(path, c.content));
    }
    wchar_t name[50] = {};
    EXPECT_EQ(BUILD_INCONSISTENT, IsBuildAvailable(name, 50));
    EXPECT_STREQ(c.buildName, name);
  }
}

TEST_F(BuildAvailabilityTest, BuildNameLongerThanTheCallersBufferIsRefused) {
  // 56 + 4 = 60 characters: more than the 50 the first call allows, and fewer than MAX_PATH.
  const std::string longName = std::string(56, 'n') + ".exe";
  ASSERT_TRUE(WriteText(folder_ + L"build\\vexadef.ini",
                        "[CVAV64]\r\nfilename=" + longName + "\r\nfilelength=9\r\nchecksum=x\r\n"));
  ASSERT_TRUE(WriteText(folder_ + L"build\\" + Widen(longName), "123456789"));
  wchar_t name[MAX_PATH];
  // Filling the buffer with # makes any write beyond the given size visible at name[50].
  for (wchar_t& c : name) c = L'#';
  EXPECT_EQ(BUILD_INCONSISTENT, IsBuildAvailable(name, 50));
  EXPECT_EQ(L'#', name[50]);  // nothing written past the caller's size
  // With room for the name the same build passes, so the refusal came from the buffer size alone.
  EXPECT_EQ(BUILD_AVAILABLE, IsBuildAvailable(name, MAX_PATH));
  EXPECT_EQ(Widen(longName), name);
}
