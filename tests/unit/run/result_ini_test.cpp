// Result INI files and their events, with real named events.
#include "run/report/result_ini.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/scoped_types.h"
#include "platform/wide_string.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

std::wstring AgentIni() { return ProgramFolder() + L"config\\agent.ini"; }

std::wstring UniqueEventName(const wchar_t* what) {
  static unsigned counter = 0;
  return L"Global\\vexatest_" + std::wstring(what) + L"_" +
         std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(::GetTickCount()) +
         L"_" + std::to_wstring(++counter);
}

bool IsSet(HANDLE event) { return ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

std::wstring ReadResult(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t text[100] = {};
  ::GetPrivateProfileStringW(section, key, L"<none>", text, 100, file.c_str());
  return text;
}

class ResultIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The agent's result folder is this test's own folder, given without
    // its trailing backslash.
    resultFolder_ = folder_.path().substr(0, folder_.path().size() - 1);
    ASSERT_TRUE(::WritePrivateProfileStringW(L"FOLDERS", L"resultdir", resultFolder_.c_str(),
                                             AgentIni().c_str()));
    eventName_ = UniqueEventName(L"result");
    event_.reset(::CreateEventW(nullptr, TRUE, FALSE, eventName_.c_str()));
    ASSERT_TRUE(event_.valid());
  }
  void TearDown() override { ::DeleteFileW(AgentIni().c_str()); }

  TempFolder folder_;
  std::wstring resultFolder_;
  std::wstring eventName_;
  ScopedHandle event_;
};

TEST_F(ResultIniTest, WritesTheValueThenSetsTheEvent) {
  EXPECT_TRUE(WriteInstallResultInIni(L"581", kInstallResultKey, kServicePackResultFile,
                                      eventName_.c_str()));
  EXPECT_EQ(ReadResult(folder_.File(L"SPResult.ini"), L"UPGRD_RESULT_INFO", L"InstallResult"),
            L"581");
  EXPECT_TRUE(IsSet(event_.get()));
}

TEST_F(ResultIniTest, ExistingFileKeepsItsOtherSectionsAndKeys) {
  const std::wstring file = folder_.File(L"UPResult.ini");
  ASSERT_TRUE(WriteText(file,
                        "[AGENT_NOTES]\r\nnote=kept\r\n"
                        "[UPGRD_RESULT_INFO]\r\nInstallResult=0\r\nstarted=yes\r\n"));
  EXPECT_TRUE(
      WriteInstallResultInIni(L"573", kInstallResultKey, kUpgradeResultFile, eventName_.c_str()));
  EXPECT_EQ(ReadResult(file, L"UPGRD_RESULT_INFO", L"InstallResult"), L"573");
  EXPECT_EQ(ReadResult(file, L"UPGRD_RESULT_INFO", L"started"), L"yes");
  EXPECT_EQ(ReadResult(file, L"AGENT_NOTES", L"note"), L"kept");
}

TEST_F(ResultIniTest, MissingEventDoesNotMakeItFail) {
  std::wstring absent = UniqueEventName(L"absent");
  const wchar_t* const kEvents[] = {absent.c_str(), nullptr};  // not created, or not named
  for (const wchar_t* eventName : kEvents) {
    const std::wstring file = folder_.File(L"UPResult.ini");
    ::DeleteFileW(file.c_str());
    EXPECT_TRUE(WriteInstallResultInIni(L"0", kInstallResultKey, kUpgradeResultFile, eventName));
    EXPECT_EQ(ReadResult(file, L"UPGRD_RESULT_INFO", L"InstallResult"), L"0");
  }
}

TEST_F(ResultIniTest, FailuresWriteNothingAndSetNoEvent) {
  const std::wstring file = folder_.File(L"SPResult.ini");
  const std::wstring name = eventName_;
  const struct {
    const char* what;
    const wchar_t* value;
    const wchar_t* key;
    const wchar_t* fileName;
    const wchar_t* eventName;
  } kCases[] = {
      {"no value", nullptr, kInstallResultKey, kServicePackResultFile, name.c_str()},
      {"no key", L"581", nullptr, kServicePackResultFile, name.c_str()},
      {"no file name", L"581", kInstallResultKey, nullptr, name.c_str()},
  };
  for (const auto& c : kCases) {
    EXPECT_FALSE(WriteInstallResultInIni(c.value, c.key, c.fileName, c.eventName)) << c.what;
  }
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(IsSet(event_.get()));

  // The result folder cannot be found, or the file cannot be written there.
  ASSERT_TRUE(::WritePrivateProfileStringW(L"FOLDERS", L"resultdir", L"", AgentIni().c_str()));
  EXPECT_FALSE(WriteInstallResultInIni(L"581", kInstallResultKey, kServicePackResultFile,
                                       eventName_.c_str()));
  ASSERT_TRUE(::WritePrivateProfileStringW(
      L"FOLDERS", L"resultdir", folder_.File(L"no such folder").c_str(), AgentIni().c_str()));
  EXPECT_FALSE(WriteInstallResultInIni(L"581", kInstallResultKey, kServicePackResultFile,
                                       eventName_.c_str()));
  EXPECT_FALSE(IsSet(event_.get()));

  // A relative folder would be resolved against the current folder.
  ASSERT_TRUE(::CreateDirectoryW(folder_.File(L"relative").c_str(), nullptr));
  wchar_t current[MAX_PATH] = {};
  ASSERT_NE(0u, ::GetCurrentDirectoryW(MAX_PATH, current));
  ASSERT_TRUE(::SetCurrentDirectoryW(folder_.path().c_str()));
  ASSERT_TRUE(
      ::WritePrivateProfileStringW(L"FOLDERS", L"resultdir", L"relative", AgentIni().c_str()));
  const BOOL written = WriteInstallResultInIni(L"581", kInstallResultKey, kServicePackResultFile,
                                               eventName_.c_str());
  ::SetCurrentDirectoryW(current);
  EXPECT_FALSE(written);
  EXPECT_FALSE(FileExists(folder_.File(L"relative\\SPResult.ini")));
  EXPECT_FALSE(IsSet(event_.get()));
}

// The caller logs the failure with the last error: it is the failing call's,
// not that of the log lines written on the way out.
TEST_F(ResultIniTest, FailureLeavesTheFailingCallsErrorAfterItsLogLines) {
  DWORD missingArgument = 0;
  DWORD notWritten = 0;
  {
    LogCapture log(folder_);
    ::SetLastError(0);
    EXPECT_FALSE(WriteInstallResultInIni(nullptr, kInstallResultKey, kServicePackResultFile,
                                         eventName_.c_str()));
    missingArgument = ::GetLastError();
    ASSERT_TRUE(::WritePrivateProfileStringW(
        L"FOLDERS", L"resultdir", folder_.File(L"no such folder").c_str(), AgentIni().c_str()));
    ::SetLastError(0);
    EXPECT_FALSE(WriteInstallResultInIni(L"581", kInstallResultKey, kServicePackResultFile,
                                         eventName_.c_str()));
    notWritten = ::GetLastError();
  }
  EXPECT_EQ(missingArgument, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(notWritten, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FullPathTest, OnlyDriveRootsAndSharesAreFull) {
  EXPECT_TRUE(IsFullPath(L"C:\\agent"));
  EXPECT_TRUE(IsFullPath(L"z:\\"));
  EXPECT_TRUE(IsFullPath(L"\\\\server\\share"));
  EXPECT_FALSE(IsFullPath(L""));
  EXPECT_FALSE(IsFullPath(L"agent\\result"));
  EXPECT_FALSE(IsFullPath(L"C:agent"));
  EXPECT_FALSE(IsFullPath(L"\\agent"));
  EXPECT_FALSE(IsFullPath(nullptr));
}

}  // namespace
