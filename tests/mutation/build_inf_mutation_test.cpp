// buildinf.ini in the config folder and the build folder's vexadef.ini,
// damaged, against a complete build in the program folder: IsBuildAvailable
// says available only when both files say exactly what is on disk, not
// available when buildinf.ini does not say "0", and inconsistent otherwise.
#include <cstring>

#include "integrity/build_availability.h"
#include "integrity/file_checksum.h"
#include "mutation/mutation_fixture.h"
#include "platform/os_version.h"

using namespace mutation;
using testing_support::FileExists;
using testing_support::ProgramFolder;
using testing_support::ReadBytes;
using testing_support::RemoveTree;
using testing_support::WriteText;

namespace {

// Both build texts written in SetUp are 20 characters long, matching filelength=20 in each
// section.
const char kBuildManifest[] =
    "[CVAV32]\r\nfilename=cvav32_setup.exe\r\nfilelength=20\r\n"
    "checksum=0123456789abcdef0123456789abcdef\r\n"
    "[CVAV64]\r\nfilename=cvav64_setup.exe\r\nfilelength=20\r\n"
    "checksum=fedcba9876543210fedcba9876543210\r\n";

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The low 32 bits of a decimal read as a signed 64-bit number.
DWORD Low32(const std::wstring& text) {
  // The reading is cast to unsigned and cut to 32 bits, so a value of 4294967297 compares equal to
  // a CRC of 1.
  return static_cast<DWORD>(
      static_cast<unsigned long long>(DecimalReading(text, 9223372036854775807LL)));
}

class BuildInfMutationTest : public MutationTest {
 protected:
  void SetUp() override {
    MutationTest::SetUp();
    // SetUp would overwrite an existing clean.exe and TearDown would delete it, so the test stops
    // instead.
    ASSERT_FALSE(FileExists(CleanPath())) << "the program folder holds a clean.exe of its own";
    ASSERT_TRUE(::CreateDirectoryW(BuildFolder().c_str(), nullptr));
    ASSERT_TRUE(WriteText(BuildFolder() + L"vexadef.ini", kBuildManifest));
    // Both builds are written, but IsBuildAvailable should only ever name the one for this OS's
    // bitness.
    buildName_ = Is64BitOS() ? L"cvav64_setup.exe" : L"cvav32_setup.exe";
    ASSERT_TRUE(WriteText(BuildFolder() + L"cvav64_setup.exe", "the 64-bit build...."));
    ASSERT_TRUE(WriteText(BuildFolder() + L"cvav32_setup.exe", "the 32-bit build...."));
    ASSERT_TRUE(WriteText(CleanPath(), "the cleaner"));
    // The expected CRCs come from CalculateCheckSum over the files just written, so validInf_
    // states exactly what is on disk.
    ASSERT_TRUE(CalculateCheckSum((BuildFolder() + buildName_).c_str(), &buildCrc_));
    ASSERT_TRUE(CalculateCheckSum(CleanPath().c_str(), &cleanCrc_));
    // The valid buildinf.ini: download=0 and the decimal CRCs of both files; every variant starts
    // from this text.
    validInf_ = "[vexabldn_info]\r\ndownload=0\r\nclean.exe=" + std::to_string(cleanCrc_) +
                "\r\nbuild.exe=" + std::to_string(buildCrc_) + "\r\n";
    ASSERT_TRUE(WriteText(InfPath(), validInf_));
  }
  // Removes everything SetUp created in the program folder, whatever a variant left there.
  void TearDown() override {
    ::DeleteFileW(InfPath().c_str());
    ::DeleteFileW(CleanPath().c_str());
    RemoveTree(BuildFolder());
    MutationTest::TearDown();
  }

  static std::wstring BuildFolder() { return ProgramFolder() + L"build\\"; }
  static std::wstring CleanPath() { return ProgramFolder() + L"clean.exe"; }
  static std::wstring InfPath() { return ProgramFolder() + L"config\\buildinf.ini"; }

  UntouchedPlaces Places() const {
    // The places handed to RunVariants with each variant: the tmp folder, buildinf.ini itself and
    // the build folder.
    return UntouchedPlaces({ProgramFolder() + L"tmp", InfPath(), BuildFolder()});
  }

  std::wstring buildName_;
  DWORD buildCrc_ = 0;
  DWORD cleanCrc_ = 0;
  std::string validInf_;
};

TEST_F(BuildInfMutationTest, DamagedBuildInfNeverTakesTheBuildForAnother) {
  // Variants of the valid buildinf.ini, shaped as INI text, from a fixed seed for this test.
  VariantSet set(Text(validInf_), Shape::kIni, 0x5EED0101, RandomVariantCount(400));
  UntouchedPlaces places = Places();
  RunVariants("buildinf.ini", set, &places, [&](const Variant& variant, const std::string& label) {
    ASSERT_TRUE(WriteVariantFile(InfPath(), variant.bytes)) << label;
    const wchar_t* section = L"vexabldn_info";
    // A missing key reads as "1", so a missing download key is never "0".
    const std::wstring download = ProfileText(InfPath(), section, L"download", MAX_PATH, L"1");
    const std::wstring clean = ProfileText(InfPath(), section, L"clean.exe", MAX_PATH, L"1");
    const std::wstring build = ProfileText(InfPath(), section, L"build.exe", MAX_PATH, L"1");
    int expected = BUILD_INCONSISTENT;
    // Not available when download is anything but exactly "0", or when a CRC key is present with
    // an empty value; a missing CRC key reads as "1" and ends inconsistent unless the CRC on disk
    // is 1.
    if (download != L"0" || clean.empty() || build.empty()) {
      expected = BUILD_NOT_AVAILABLE;
    } else if (Low32(clean) == cleanCrc_ && Low32(build) == buildCrc_) {
      expected = BUILD_AVAILABLE;
    }
    wchar_t name[MAX_PATH] = {};
    EXPECT_EQ(expected, IsBuildAvailable(name, MAX_PATH)) << label;
    // Whenever a build is reported, available or inconsistent, the name must be this OS's build
    // and never another file.
    if (expected != BUILD_NOT_AVAILABLE) {
      EXPECT_EQ(buildName_, name) << label;
    }
  });
}

TEST_F(BuildInfMutationTest, DamagedBuildManifestNeverTakesAnotherFileForTheBuild) {
  // Here buildinf.ini stays valid; only the build folder's manifest is damaged.
  VariantSet set(Text(kBuildManifest), Shape::kIni, 0x5EED0102, RandomVariantCount(300));
  UntouchedPlaces places = Places();
  const std::wstring manifest = BuildFolder() + L"vexadef.ini";
  // The real build's bytes, to check that an accepted name leads to exactly them.
  const Bytes build = ReadBytes(BuildFolder() + buildName_);
  RunVariants(
      "build\\vexadef.ini", set, &places, [&](const Variant& variant, const std::string& label) {
        ASSERT_TRUE(WriteVariantFile(manifest, variant.bytes)) << label;
        const wchar_t* section = Is64BitOS() ? L"CVAV64" : L"CVAV32";
        const std::wstring named = ProfileText(manifest, section, L"filename", 4 * MAX_PATH);
        wchar_t name[MAX_PATH] = {};
        const int available = IsBuildAvailable(name, MAX_PATH);
        // With buildinf.ini valid, a damaged manifest may make the build inconsistent but never
        // not available.
        ASSERT_NE(BUILD_NOT_AVAILABLE, available) << label;
        if (available == BUILD_AVAILABLE) {
          // Only a name that leads to the build itself.
          EXPECT_EQ(named, name) << label;
          EXPECT_EQ(build, ReadBytes(BuildFolder() + name)) << label;
        } else if (name[0] != L'\0') {
          EXPECT_EQ(named, name) << label;
        }
      });
}

}  // namespace

namespace {

// The build folder's manifest naming a device: the build check once opened
// "build\COM1" and waited on the device for ever. Now the name is refused
// and the build counts as inconsistent.
TEST_F(BuildInfMutationTest, ManifestNamingADeviceEndsInconsistentWithoutOpeningIt) {
  // Two device names, and a name leading out of the build folder to the clean.exe that SetUp
  // wrote; each must end inconsistent with no name given.
  for (const char* name : {"COM1", "CONIN$", "..\\clean.exe"}) {
    std::string manifest;
    for (const char* section : {"CVAV32", "CVAV64"}) {
      // Both sections carry the same name, so the case applies whichever bitness the OS has.
      manifest += std::string("[") + section + "]\r\nfilename=" + name +
                  "\r\nfilelength=20\r\nchecksum=0123456789abcdef0123456789abcdef\r\n";
    }
    ASSERT_TRUE(WriteVariantFile(BuildFolder() + L"vexadef.ini", Text(manifest)));
    wchar_t found[MAX_PATH] = {};
    EXPECT_EQ(BUILD_INCONSISTENT, IsBuildAvailable(found, MAX_PATH)) << name;
    EXPECT_STREQ(L"", found) << name;
  }
}

}  // namespace
