// The installer run where it touches machine-wide state: the result file in
// the Windows folder, and the results whose post-install actions mark the
// product's registry key or the computer for a restart (1, 117, 138), each
// with the installed product and the restart stage of the post-install
// tests, which put the machine back as they found it.
#include "product/installer/installer_run.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "installer_run_fixture.h"
#include "post_install_test_support.h"
#include "product/post_install/post_install.h"

using namespace installer_test;
using namespace test_double;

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

// Result 1 of an installed product: the product key marked, the agent
// restarted, 568 and success.
TEST_F(InstallerRunMachineTest, AnInstalledProductsResultIsActedOn) {
  post_install_test::InstalledProduct product(12, 5);
  post_install_test::ScopedDouble agentService(testing_support::ProgramFolder(), L"vexasrvc.exe");
  SetResult(setup_, "1");
  size_t mark = LogMark();
  RunOutcome outcome = Run();
  std::wstring log = LogSince(mark);
  EXPECT_TRUE(Has(log, L"ecd: 1"));
  EXPECT_TRUE(Has(log, L"INSTALLATION RESULT (1)"));
  EXPECT_EQ(1u, outcome.returned);
  EXPECT_EQ(1u, outcome.installationResult);
  EXPECT_EQ(static_cast<DWORD>(TAKEACTION_INSTALLED), outcome.errorCode);
  EXPECT_EQ(L"4", product.KeyValue(L"CType"));
  EXPECT_EQ(L"7.6.0.12", product.KeyValue(L"AdminConsoleVersion"));
  EXPECT_EQ(1u, agentService.Records().size());
}

// Exit codes 117 and 138 are results themselves: the result file is not
// read, TakeAction's code is the run's and the run fails even so; 138
// marks the computer for a restart.
TEST_F(InstallerRunMachineTest, ExitCodesThatAreResultsGoStraightToTakeAction) {
  struct Case {
    DWORD exitCode;
    DWORD code;
    int markedResult;  // -1: no restart marker
  };
  const Case cases[] = {
      {INSTALL_RESULT_SETUP_CORRUPT, TAKEACTION_SETUP_CORRUPT, -1},
      {INSTALL_RESULT_SELF_PROTECTION_REBOOT, TAKEACTION_SELF_PROTECTION_REBOOT, 138},
  };
  SetResult(setup_, "2");  // must not be read
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exitCode);
    post_install_test::RebootStage reboot;
    SetExitCode(setup_, c.exitCode);
    size_t mark = LogMark();
    RunOutcome outcome = Run();
    std::wstring log = LogSince(mark);
    EXPECT_EQ(0u, outcome.returned);
    EXPECT_EQ(kUntouched, outcome.installationResult);
    EXPECT_EQ(c.code, outcome.errorCode);
    EXPECT_EQ(c.markedResult, reboot.MarkedResult());
    EXPECT_TRUE(Has(log, L"INSTALLATION RESULT (" + std::to_wstring(c.exitCode) + L")"));
    EXPECT_FALSE(Has(log, L"ecd: "));
    EXPECT_FALSE(Has(log, L"CheckErrorCode failed."));
  }
}

}  // namespace
