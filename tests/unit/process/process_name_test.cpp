// Looking for a running program of the suite by its full path and owner, and
// the bounded waits for it, with real children. Under Wine every process
// runs as the account of the test, a trusted one; other owners come through
// the owner seam.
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

// The owners the seam hands out: those of the child, those of any other
// process (its parent, this test program); whether it was asked about the
// child.
DWORD g_child = 0;
std::wstring g_user;
std::wstring g_owner;
std::wstring g_parent;
bool g_childAsked = false;

DWORD SeamOwners(HANDLE process, std::wstring* user, std::wstring* owner) {
  const bool child = ::GetProcessId(process) == g_child;
  g_childAsked = g_childAsked || child;
  *user = child ? g_user : g_parent;
  *owner = child ? g_owner : g_parent;
  return ERROR_SUCCESS;
}

// A double of that name in folder, started and sleeping.
class RunningDouble {
 public:
  RunningDouble(const std::wstring& folder, const std::wstring& name, DWORD sleep)
      : program_(InstallDouble(folder, name.c_str())) {
    SetSleep(program_, sleep);
    started_ = PsExecFileEx(program_.c_str(), nullptr, 0, FALSE, nullptr, nullptr, &process_);
    if (started_) WaitForRecords(program_, 1);
  }
  ~RunningDouble() {
    if (process_ != nullptr) {
      ::TerminateProcess(process_, 0);
      ::WaitForSingleObject(process_, 5000);
      ::CloseHandle(process_);
    }
  }
  RunningDouble(const RunningDouble&) = delete;
  RunningDouble& operator=(const RunningDouble&) = delete;
  bool started() const { return started_; }
  HANDLE handle() const { return process_; }
  DWORD id() const { return ::GetProcessId(process_); }
  const std::wstring& program() const { return program_; }

 private:
  std::wstring program_;
  HANDLE process_ = nullptr;
  bool started_ = false;
};

}  // namespace

// A process counts only when it runs the named file (any case) under a
// trusted account (its token's user, or its default owner as an elevated
// administrator's is), or when a running instance of this program run by a
// trusted account started it, as the message programs that run with the
// user's own token are.
TEST(ProcessNameTest, OnlyTheNamedFileRunByATrustedAccountCounts) {
  TempFolder folder;
  LogCapture log(folder);
  const std::wstring name = UniqueName();
  const std::wstring expected = folder.path() + L"suite\\" + name;
  ::CreateDirectoryW((folder.path() + L"suite").c_str(), nullptr);
  ::CreateDirectoryW((folder.path() + L"elsewhere").c_str(), nullptr);

  EXPECT_FALSE(IsProcessRunning(expected.c_str()));
  EXPECT_TRUE(log.Contains(L"Exit. (process (" + expected + L") not running)."));
  EXPECT_FALSE(IsProcessRunning(nullptr));
  EXPECT_TRUE(log.Contains(L"NULL parameter found."));

  {
    RunningDouble impostor(folder.path() + L"elsewhere\\", name, 20000);
    ASSERT_TRUE(impostor.started());
    EXPECT_FALSE(IsProcessRunning(expected.c_str()));
    EXPECT_TRUE(log.Contains(L"not (" + expected + L"): not counted."));
  }

  RunningDouble real(folder.path() + L"suite\\", name, 20000);
  ASSERT_TRUE(real.started());
  const wchar_t kUser[] = L"S-1-5-21-1-2-3-1002";
  struct Case {
    const char* name;
    bool seam;
    const wchar_t* user;
    const wchar_t* owner;
    const wchar_t* parent;  // the account of its parent, this test program
    bool counted;
  } cases[] = {
      {"the account of the test (the program's own)", false, L"", L"", L"", true},
      {"LocalSystem", true, L"S-1-5-18", L"S-1-5-18", L"S-1-5-18", true},
      {"an elevated administrator", true, L"S-1-5-21-1-2-3-1001", L"S-1-5-32-544", kUser, true},
      {"another user", true, kUser, kUser, kUser, false},
      {"an anonymous logon", true, L"S-1-5-7", L"S-1-5-7", L"S-1-5-7", false},
      {"a user's, started by this program run by LocalSystem", true, kUser, kUser, L"S-1-5-18",
       true},
  };
  g_child = real.id();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_user = c.user;
    g_owner = c.owner;
    g_parent = c.parent;
    g_childAsked = false;
    ScopedProcessOwnersForTest owners(c.seam ? SeamOwners : nullptr);
    EXPECT_EQ(c.counted, IsProcessRunning(Upper(expected).c_str()));
    EXPECT_EQ(c.seam, g_childAsked);
  }
  EXPECT_TRUE(log.Contains(L") was started by this program (" +
                           std::to_wstring(::GetCurrentProcessId()) + L")."));
  EXPECT_TRUE(
      log.Contains(L"runs as (S-1-5-21-1-2-3-1002), owner (S-1-5-21-1-2-3-1002), no "
                   L"trusted account: not counted."));
}

TEST(ProcessNameTest, WaitsEndWhenTheProcessEndsOrTheBoundRunsOut) {
  TempFolder folder;
  LogCapture log(folder);
  const std::wstring name = UniqueName();
  const std::wstring expected = folder.path() + name;
  LPCWSTR paths[] = {L"C:\\nowhere\\other.exe", expected.c_str()};

  DWORD started = ::GetTickCount();
  EXPECT_EQ(ProcessWaitResult::kNotRunning, WaitForRunningProcessToExit(paths, 2, 60000));
  EXPECT_LT(::GetTickCount() - started, 1000u);
  EXPECT_TRUE(log.Contains(L"End (process not running)."));
  EXPECT_EQ(ProcessWaitResult::kFailed, WaitForRunningProcessToExit(nullptr, 1, 1000));
  EXPECT_EQ(ProcessWaitResult::kFailed, WaitForStartedProcessToExit(nullptr, L"x.exe", 1000));

  {
    RunningDouble child(folder.path(), name, 1500);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(ProcessWaitResult::kExited, WaitForRunningProcessToExit(paths, 2, 60000));
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(child.handle(), 0));
    EXPECT_TRUE(log.Contains(L"Waiting for process (" + name + L") to exit."));
    EXPECT_TRUE(log.Contains(L"Process (" + name + L") exits. Wait successful."));
  }
  {
    // A process that outlives the bound is left running and the caller goes on.
    RunningDouble child(folder.path(), name, 30000);
    ASSERT_TRUE(child.started());
    started = ::GetTickCount();
    EXPECT_EQ(ProcessWaitResult::kTimedOut, WaitForRunningProcessToExit(paths, 2, 500));
    EXPECT_EQ(ProcessWaitResult::kTimedOut,
              WaitForStartedProcessToExit(child.handle(), name.c_str(), 500));
    EXPECT_LT(::GetTickCount() - started, 10000u);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(child.handle(), 0));
    EXPECT_TRUE(log.Contains(L"Process (" + name +
                             L") still runs after 500 ms (ErrCode -> 258): "
                             L"going on without it."));
  }
  {
    RunningDouble child(folder.path(), name, 1000);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(ProcessWaitResult::kExited,
              WaitForStartedProcessToExit(child.handle(), name.c_str(), 60000));
  }
}
