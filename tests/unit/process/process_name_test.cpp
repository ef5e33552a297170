// Looking for running processes by image name, with real children.
#include <gtest/gtest.h>

#include <string>

#include "process/launch/process_name.h"
#include "process/launch/ps_exec_file.h"
#include "support/log_capture.h"
#include "support/test_double.h"
#include "support/test_support.h"

using namespace test_double;
using testing_support::LogCapture;
using testing_support::TempFolder;

namespace {

// A name no other test program uses at the same time.
std::wstring UniqueName() {
  return L"vexaname" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(::towupper(c));
  return text;
}

}  // namespace

TEST(ProcessNameTest, IsProcessRunningFindsARunningChildByNameWithoutRegardToCase) {
  TempFolder folder;
  LogCapture log(folder);
  std::wstring name = UniqueName();
  std::wstring program = InstallDouble(folder.path(), name.c_str());
  SetSleep(program, 1500);

  EXPECT_FALSE(IsProcessRunning(name.c_str()));
  EXPECT_TRUE(log.Contains(L"Exit. (process (" + name + L") not running)."));

  HANDLE process = nullptr;
  ASSERT_TRUE(PsExecFileEx(program.c_str(), nullptr, 0, FALSE, nullptr, nullptr, &process));
  EXPECT_TRUE(IsProcessRunning(Upper(name).c_str()));
  EXPECT_TRUE(log.Contains(L"is running. Exit."));
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process, 15000));
  ::CloseHandle(process);
  EXPECT_FALSE(IsProcessRunning(name.c_str()));

  EXPECT_FALSE(IsProcessRunning(nullptr));
  EXPECT_TRUE(log.Contains(L"NULL parameter found."));
}

TEST(ProcessNameTest, WaitForRunningProcessToExitReturnsOnlyAfterTheChildEnds) {
  TempFolder folder;
  LogCapture log(folder);
  std::wstring name = UniqueName();
  std::wstring program = InstallDouble(folder.path(), name.c_str());

  DWORD started = ::GetTickCount();
  WaitForRunningProcessToExit(name.c_str());
  EXPECT_LT(::GetTickCount() - started, 1000u);
  EXPECT_TRUE(log.Contains(L"End (process not running)."));

  SetSleep(program, 1500);
  HANDLE process = nullptr;
  ASSERT_TRUE(PsExecFileEx(program.c_str(), nullptr, 0, FALSE, nullptr, nullptr, &process));
  WaitForRunningProcessToExit(name.c_str());
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process, 0));
  ::CloseHandle(process);
  EXPECT_TRUE(log.Contains(L"Process (" + name + L") exits. Wait successful."));
}
