// The installer run where it touches machine-wide state: the result file in
// the Windows folder, and the results whose post-install actions mark the
// product's registry key or the computer for a restart (1, 117, 138).
#include "product/installer/installer_run.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "installer_run_fixture.h"

using namespace installer_test;
using namespace process_test;

namespace {

// The same fixture; its own name keeps these cases apart from the room's.
class InstallerRunMachineTest : public InstallerRunTest {};

// The Windows folder (the parent of the system folder), ending in a backslash.
std::wstring WindowsFolder() {
  wchar_t folder[MAX_PATH] = {};
  UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  wchar_t* last = std::wcsrchr(folder, L'\\');
  if (last != nullptr) last[1] = L'\0';
  return folder;
}

// "INSTSTS.JSON" in the Windows folder: put aside for the test and put back
// (or removed) afterwards.
class WindowsResultFile {
 public:
  WindowsResultFile() : path_(WindowsFolder() + L"INSTSTS.JSON") {
    had_ = testing_support::FileExists(path_);
    if (had_) saved_ = testing_support::ReadBytes(path_);
    ::DeleteFileW(path_.c_str());
  }
  ~WindowsResultFile() {
    ::DeleteFileW(path_.c_str());
    if (had_) testing_support::WriteBytes(path_, saved_);
  }
  WindowsResultFile(const WindowsResultFile&) = delete;
  WindowsResultFile& operator=(const WindowsResultFile&) = delete;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  bool had_ = false;
  std::vector<unsigned char> saved_;
};

TEST_F(InstallerRunMachineTest, WithoutAnAgentFolderTheResultIsReadFromTheWindowsFolder) {
  ASSERT_FALSE(WindowsFolder().empty());
  WindowsResultFile windowsResult;
  appPaths_.key().Remove();
  SetResultFolder(setup_, WindowsFolder());
  SetResult(setup_, "2");
  size_t mark = LogMark();
  RunOutcome outcome = Run();
  std::wstring log = LogSince(mark);
  EXPECT_TRUE(Has(log, L"GetCVClientAgentPath failed."));
  EXPECT_TRUE(Has(log, L"GetSystemDirectory successful."));
  EXPECT_TRUE(Has(log, L"ecd: 2"));
  EXPECT_EQ(2u, outcome.installationResult);
  EXPECT_TRUE(Has(log, L"INSTALLATION RESULT (2)"));
  EXPECT_EQ(563u, outcome.errorCode);
}

TEST_F(InstallerRunMachineTest, AnInstalledProductsResultReachesTakeAction) {
  SetResult(setup_, "1");
  size_t mark = LogMark();
  RunOutcome outcome = Run();
  std::wstring log = LogSince(mark);
  EXPECT_TRUE(Has(log, L"ecd: 1"));
  EXPECT_EQ(1u, outcome.installationResult);
  EXPECT_TRUE(Has(log, L"INSTALLATION RESULT (1)"));
  EXPECT_NE(kUntouched, outcome.errorCode);
}

TEST_F(InstallerRunMachineTest, ExitCodesThatAreResultsGoStraightToTakeAction) {
  SetResult(setup_, "2");  // must not be read
  for (DWORD exitCode : {117u, 138u}) {
    SCOPED_TRACE(exitCode);
    SetExitCode(setup_, exitCode);
    size_t mark = LogMark();
    RunOutcome outcome = Run();
    std::wstring log = LogSince(mark);
    EXPECT_EQ(0u, outcome.returned) << "even when TakeAction succeeds";
    EXPECT_EQ(kUntouched, outcome.installationResult);
    EXPECT_NE(kUntouched, outcome.errorCode) << "TakeAction's code";
    EXPECT_TRUE(Has(log, L"INSTALLATION RESULT (" + std::to_wstring(exitCode) + L")"));
    EXPECT_FALSE(Has(log, L"ecd: "));
    EXPECT_FALSE(Has(log, L"CheckErrorCode failed."));
  }
}

}  // namespace
