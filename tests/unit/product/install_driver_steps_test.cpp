// Steps of the protection product job: the download timing kept for the
// agent, and the build copied from the all-users profile.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/scoped_types.h"
#include "process/security/admin_only_access.h"
#include "product/driver/auto_upgrade_copy.h"
#include "product/driver/download_timing.h"
#include "process/guard/guard_event.h"
#include "process/guard/guard_name.h"
#include "product/driver/install_driver.h"
#include "product/driver/installer_command.h"
#include "product_test_support.h"
#include "support/test_support.h"

using namespace testing_support;
using namespace product_test;

namespace {

std::wstring ReadSetting(const wchar_t* key) {
  wchar_t value[64] = {};
  ::GetPrivateProfileStringW(kAdvancedSettingsSection, key, L"<absent>", value, 64,
                             (ProgramFolder() + L"config\\vexaadv.ini").c_str());
  return value;
}

TEST(DownloadTimingTest, PresentBuildEndsWhenItStartsAndUnknownSourceIsNotWritten) {
  struct Case {
    DWORD source;
    const wchar_t* end;
    const wchar_t* urlSource;
  };
  const INT64 start = 1797105958000;
  const INT64 end = 1797105969000;
  const Case cases[] = {
      {3, L"1797105969000", L"3"},
      {kDownloadSourcePresent, L"1797105958000", L"0"},
      {kDownloadSourceUnknown, L"1797105969000", L"<absent>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ::DeleteFileW((ProgramFolder() + L"config\\vexaadv.ini").c_str());
    ASSERT_TRUE(SetAVBuildDownloadInfo(&start, &end, &c.source));
    EXPECT_EQ(ReadSetting(L"avdlstart"), L"1797105958000");
    EXPECT_EQ(ReadSetting(L"avdlend"), c.end);
    EXPECT_EQ(ReadSetting(L"avdlurlsrc"), c.urlSource);
  }
  ::DeleteFileW((ProgramFolder() + L"config\\vexaadv.ini").c_str());
}

class AutoUpgradeCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::WritePrivateProfileStringW(L"FOLDERS", L"allusersprofile", profile_.path().c_str(),
                                 AgentIni().c_str());
  }
  void TearDown() override {
    ::DeleteFileW(AgentIni().c_str());
    RemoveTree(ProgramFolder() + L"build");
  }

  // The manifest gives the length and MD5 of "setup"; the setup file holds
  // setup.
  void PublishInProfile(const char* manifestName, const char* setup = "setup") {
    const std::string record = std::string("filename=") + manifestName +
                               "\r\nfilelength=5\r\nchecksum=a0f848942ce863cf53c0fa6cc684007d\r\n";
    const std::string manifest = "[CVAV32]\r\n" + record + "[CVAV64]\r\n" + record;
    ASSERT_TRUE(WriteText(profile_.File(L"vexadef.ini"), manifest));
    ASSERT_TRUE(WriteText(profile_.File(L"CVNTDESK.EXE"), setup));
  }

  std::vector<std::wstring> BuildFolderFiles() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    ScopedFindHandle find(::FindFirstFileW((ProgramFolder() + L"build\\*").c_str(), &found));
    if (!find) return names;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        names.push_back(found.cFileName);
      }
    } while (::FindNextFileW(find.get(), &found));
    return names;
  }

  TempFolder profile_;
};

TEST_F(AutoUpgradeCopyTest, SetupTakesTheManifestsNameInTheBuildFolder) {
  PublishInProfile("vexasetup.exe");
  wchar_t buildName[MAX_PATH] = {};
  ASSERT_TRUE(CopyAutoUpgradeBuild(buildName, MAX_PATH));
  EXPECT_STREQ(buildName, L"vexasetup.exe");
  EXPECT_TRUE(FileExists(ProgramFolder() + L"build\\vexadef.ini"));
  EXPECT_EQ(ReadBytes(ProgramFolder() + L"build\\vexasetup.exe"),
            std::vector<unsigned char>({'s', 'e', 't', 'u', 'p'}));
  EXPECT_FALSE(FileExists(profile_.File(L"CVNTDESK.EXE"))) << "deleted once copied";
  EXPECT_FALSE(FileExists(profile_.File(L"vexadef.ini")));
}

TEST_F(AutoUpgradeCopyTest, NothingToCopyOrNoProfileFolderFails) {
  wchar_t buildName[MAX_PATH] = {};
  EXPECT_FALSE(CopyAutoUpgradeBuild(buildName, MAX_PATH)) << "no manifest in the profile";
  EXPECT_FALSE(FileExists(ProgramFolder() + L"build\\vexadef.ini"));

  ASSERT_TRUE(WriteText(profile_.File(L"vexadef.ini"), "[CVAV32]\r\nfilename=x.exe\r\n"));
  ASSERT_TRUE(WriteText(profile_.File(L"CVNTDESK.EXE"), "setup"));
  EXPECT_FALSE(CopyAutoUpgradeBuild(buildName, MAX_PATH)) << "manifest without length";
  EXPECT_EQ(BuildFolderFiles(), std::vector<std::wstring>());

  PublishInProfile("vexasetup.exe");
  ::DeleteFileW(profile_.File(L"CVNTDESK.EXE").c_str());
  EXPECT_FALSE(CopyAutoUpgradeBuild(buildName, MAX_PATH)) << "setup file missing";
  EXPECT_EQ(BuildFolderFiles(), std::vector<std::wstring>());

  ::DeleteFileW(AgentIni().c_str());
  EXPECT_FALSE(CopyAutoUpgradeBuild(buildName, MAX_PATH)) << "no profile folder";
}

// Whose final path ends with it, the seam below hands a DACL that lets
// Everyone write; everything else is SYSTEM's alone.
std::wstring g_writableByEveryone;

DWORD EveryoneWritesOne(HANDLE object, PSECURITY_DESCRIPTOR* descriptor) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetFinalPathNameByHandleW(object, path, MAX_PATH, 0);
  const std::wstring text(path, length < MAX_PATH ? length : 0);
  const bool writable = text.size() >= g_writableByEveryone.size() &&
                        ::lstrcmpiW(text.c_str() + text.size() - g_writableByEveryone.size(),
                                    g_writableByEveryone.c_str()) == 0;
  const wchar_t* sddl = writable ? L"O:SYD:(A;;FA;;;SY)(A;;FRFW;;;WD)" : L"O:SYD:(A;;FA;;;SY)";
  return ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, descriptor,
                                                                nullptr)
             ? ERROR_SUCCESS
             : ::GetLastError();
}

// A build that is refused (a setup that differs from its manifest, a setup
// name that leads out of build\ or onto the manifest, or the profile folder
// or one of its files writable by others) leaves nothing in build\ or
// beside it, the profile folder as it was, and names no setup.
TEST_F(AutoUpgradeCopyTest, RefusedBuildLeavesNothingInBuildAndTheProfileUntouched) {
  std::wstring folderName = profile_.path().substr(0, profile_.path().size() - 1);
  folderName = folderName.substr(folderName.rfind(L'\\'));
  struct Case {
    const char* what;
    const char* manifestName;
    const char* setup;
    std::wstring writableByEveryone;  // the end of the path the seam makes writable, or empty
  } const cases[] = {
      {"setup differs from its manifest", "vexasetup.exe", "setuq", L""},
      {"setup longer than its manifest says", "vexasetup.exe", "setup!", L""},
      {"setup named outside build\\", "..\\vexasetup.exe", "setup", L""},
      {"setup named as the manifest", "vexadef.ini", "setup", L""},
      {"profile folder writable by everyone", "vexasetup.exe", "setup", folderName},
      {"manifest writable by everyone", "vexasetup.exe", "setup", L"\\vexadef.ini"},
      {"setup writable by everyone", "vexasetup.exe", "setup", L"\\CVNTDESK.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PublishInProfile(c.manifestName, c.setup);
    g_writableByEveryone = c.writableByEveryone.empty() ? L"<none>" : c.writableByEveryone;
    ScopedObjectSecurityForTest seam(EveryoneWritesOne);
    wchar_t buildName[MAX_PATH] = {};
    EXPECT_FALSE(CopyAutoUpgradeBuild(buildName, MAX_PATH));
    EXPECT_STREQ(buildName, L"");
    EXPECT_EQ(BuildFolderFiles(), std::vector<std::wstring>());
    EXPECT_EQ(ReadBytes(profile_.File(L"CVNTDESK.EXE")),
              std::vector<unsigned char>(c.setup, c.setup + std::strlen(c.setup)));
    EXPECT_TRUE(FileExists(profile_.File(L"vexadef.ini")));
    EXPECT_FALSE(FileExists(ProgramFolder() + L"vexasetup.exe"));
  }
}

// The setup's command: exact for folders that fit; refused and left empty,
// never cut, when the path or the arguments do not fit (the driver then
// refuses the run with 550 instead of starting an empty command).
TEST(InstallerCommandTest, FitsExactlyOrIsRefusedAndLeftEmpty) {
  wchar_t path[MAX_PATH];
  wchar_t arguments[kInstallerArgumentsSize];
  ASSERT_TRUE(
      BuildInstallerCommand(L"C:\\agent\\", L"vexasetup.exe", L"C:\\Vexa\\AV\\", path, arguments));
  EXPECT_STREQ(path, L"C:\\agent\\build\\vexasetup.exe");
  EXPECT_STREQ(arguments, L"\"C:\\Vexa\\AV\\\\\\\\\"");  // four backslashes, a quote

  const std::wstring deepFolder = L"C:\\" + std::wstring(240, L'a') + L"\\";
  const std::wstring longInstallFolder = L"C:\\" + std::wstring(510, L'b') + L"\\";
  struct Case {
    const char* name;
    const wchar_t* programFolder;
    const wchar_t* buildName;
    const wchar_t* installFolder;
  } const cases[] = {
      {"path over MAX_PATH", deepFolder.c_str(), L"a-long-name-for-a-setup-file.exe",
       L"C:\\Vexa\\"},
      {"arguments over their buffer", L"C:\\agent\\", L"vexasetup.exe", longInstallFolder.c_str()},
      {"no build name", L"C:\\agent\\", nullptr, L"C:\\Vexa\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(std::begin(path), std::end(path), L'x');
    std::fill(std::begin(arguments), std::end(arguments), L'x');
    EXPECT_FALSE(
        BuildInstallerCommand(c.programFolder, c.buildName, c.installFolder, path, arguments));
    EXPECT_EQ(path[0], L'\0');
    EXPECT_EQ(arguments[0], L'\0');
  }
}

// A call without its arguments records 500 without touching the (missing)
// error code, and stops before anything else is done.
TEST(InstallDriverTest, MissingArgumentsRecord500AndStopAtOnce) {
  const std::wstring ini = ProgramFolder() + L"vexabldn.ini";
  const std::wstring record = ProgramFolder() + L"INSTSTS.JSON";
  EXPECT_FALSE(CorvaneInstaller(nullptr, L"http://b/", 0, nullptr));
  EXPECT_EQ(::GetPrivateProfileIntW(L"ERROR", L"RESULT", -1, ini.c_str()), 500);
  const std::vector<unsigned char> bytes = ReadBytes(record);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("\"ecd\":500,"), std::string::npos);
  EXPECT_FALSE(FileExists(ProgramFolder() + L"build")) << "nothing fetched";

  DWORD error = 0;
  EXPECT_FALSE(CorvaneInstaller(L"http://a/", nullptr, 0, &error));
  EXPECT_EQ(error, 0u) << "a missing URL leaves the error code alone";
  ::DeleteFileW(ini.c_str());
  ::DeleteFileW(record.c_str());
}

// A start refused because another installation holds the guard leaves that
// installation's records as they are: here the running one has recorded an
// inconsistent build and waits for the user's answer to its message.
TEST(InstallDriverTest, StartRefusedForARunningInstallationLeavesItsRecordsAlone) {
  const std::wstring name = L"vexabldn_driver_test_" + std::to_wstring(::GetCurrentProcessId());
  ScopedGuardEventNameForTest guardName(name.c_str());
  ScopedGuardEvent running;
  ASSERT_TRUE(running.Create(GuardEventName()));
  const std::wstring ini = ProgramFolder() + L"vexabldn.ini";
  const std::wstring record = ProgramFolder() + L"INSTSTS.JSON";
  const std::string runningRecord =
      "{\"app\":1,\"dtl\":\"avisdtl9\",\"ecd\":507,\"hr\":\"avishr1\"}\n";
  // Whatever the arguments: a start with URLs it would refuse (empty, one
  // character over the limit, missing) is no reason to touch them either.
  const std::wstring tooLong = L"http://a/" + std::wstring(512 - 9, L'x');
  struct Case {
    const char* name;
    const wchar_t* url;
    DWORD noUrl;
  };
  const Case cases[] = {{"URLs", L"http://a/", 0},
                        {"no URLs", L"", 1},
                        {"empty URLs", L"", 0},
                        {"512 characters", tooLong.c_str(), 0},
                        {"missing URLs", nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(::WritePrivateProfileStringW(L"ERROR", L"RESULT", L"507", ini.c_str()));
    ASSERT_TRUE(WriteText(record, runningRecord));
    DWORD error = 0;
    EXPECT_FALSE(CorvaneInstaller(c.url, c.url, c.noUrl, &error));
    EXPECT_EQ(error, 501u);
    EXPECT_EQ(::GetPrivateProfileIntW(L"ERROR", L"RESULT", -1, ini.c_str()), 507);
    EXPECT_EQ(::GetPrivateProfileIntW(L"INSTALL", L"RESULT", -1, ini.c_str()), -1);
    const std::vector<unsigned char> bytes = ReadBytes(record);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), runningRecord);
    EXPECT_FALSE(FileExists(ProgramFolder() + L"build")) << "nothing fetched";
  }
  ::DeleteFileW(ini.c_str());
  ::DeleteFileW(record.c_str());
}

}  // namespace
