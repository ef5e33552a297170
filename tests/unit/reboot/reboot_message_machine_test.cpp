// The restart message and the restart after it: which message program
// argument each installation result gets, when the computer is restarted and
// through which call, in which order the service stop, the restart and the
// clearing of the agent's flag happen, and the progress-bar events. The
// message program is the suite's test double in the program folder; every
// restart call goes to a recording stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_state.h"
#include "reboot/reboot_events.h"
#include "reboot/reboot_message.h"
#include "reboot/system_restart.h"
#include "reboot_test_support.h"
#include "run/report/status_event.h"
#include "support/log_capture.h"
#include "unit/product/product_test_support.h"

using namespace reboot_test;
using test_double::InstallDouble;
using test_double::ReadRecords;
using test_double::SetExitCode;
using testing_support::LogCapture;
using testing_support::ProgramFolder;
using testing_support::TempFolder;

namespace {

constexpr int kAbsent = -1;

class RebootMessageTest : public ::testing::Test {
 protected:
  RebootMessageTest() : log_(folder_) {
    rebootUi_ = rebootUiDouble_.path();
    ForgetShownMessages();  // an earlier case's starts
    ::DeleteFileW(AgentIni().c_str());
    actionFolder_.SetFolder(folder_.path());
  }
  ~RebootMessageTest() override {
    ForgetShownMessages();
    ::DeleteFileW((rebootUi_ + L".exitcode").c_str());
    ::DeleteFileW(AgentIni().c_str());
    ::DeleteFileW(MarkerPath().c_str());
  }

  void SetRebootFlag(int value) {
    if (value == kAbsent) {
      ::WritePrivateProfileStringW(L"AGENT_FLAGS", L"rebootonredir", nullptr, AgentIni().c_str());
    } else {
      SetAgentSetting(L"AGENT_FLAGS", L"rebootonredir", value);
    }
  }
  int RebootFlag() const { return AgentSetting(L"AGENT_FLAGS", L"rebootonredir"); }

  // The message arguments the program was started with, in order.
  std::vector<std::string> ShownMessages() const {
    std::vector<std::string> shown;
    const std::string prefix = MessageCommandLine(rebootUi_, "");
    for (Record& record : ReadRecords(rebootUi_)) {
      const std::string& line = record["commandline"];
      shown.push_back(line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size())
                                                                  : "unexpected: " + line);
    }
    return shown;
  }
  void ForgetShownMessages() const { ::DeleteFileW((rebootUi_ + L".record").c_str()); }

  TempFolder folder_;
  LogCapture log_;
  RecordingRebootSystem system_;
  ActiveConsoleSession session_;
  product_test::AgentAppPaths actionFolder_;
  test_double::ScopedDouble rebootUiDouble_{ProgramFolder(), L"REBOOTUI.EXE"};
  std::wstring rebootUi_;
};

const char kManualUpgrade[] = "VEXABLDN=MSG_MANUAL_REBOOT_UPGRADE";
const char kAutoReboot[] = "VEXABLDN=MSG_AUTO_REBOOT";

// Each result: the message shown, whether the computer restarts, and what
// becomes of the agent's automatic-restart flag.
TEST_F(RebootMessageTest, MessageAndRestartForEachResult) {
  struct Case {
    int result;
    bool server;
    int flag;           // reboot-on-redirection before the call
    DWORD answer;       // the message program's exit code
    const char* shown;  // null: nothing shown
    bool restart;
    int flagAfter;
  } cases[] = {
      {1, false, 1, 100, nullptr, false, 1},
      {0, false, 1, 100, nullptr, false, 1},
      {103, false, 1, 100, nullptr, false, 1},
      // Upgrade results: a server never reads the flag, so only the answer
      // restarts it.
      {126, true, 1, 0, kManualUpgrade, false, 1},
      {126, true, 1, 100, kManualUpgrade, true, 1},
      // A workstation with the flag restarts whatever the answer and clears it.
      {126, false, 1, 0, kAutoReboot, true, 0},
      {138, false, 1, 5, kAutoReboot, true, 0},
      {102, false, 0, 0, kManualUpgrade, false, 0},
      {106, false, kAbsent, 100, kManualUpgrade, true, kAbsent},
      {134, false, 2, 0, kManualUpgrade, false, 2},
      // Other messages do not look at the flag.
      {109, false, 1, 0, "VEXABLDN=MSG_MANUAL_REBOOT_FAILED_UNINST", false, 1},
      {110, false, 1, 0, "VEXABLDN=MSG_MANUAL_REBOOT_NATIVE", false, 1},
      {110, false, 0, 100, "VEXABLDN=MSG_MANUAL_REBOOT_NATIVE", true, 0},
      {201, false, 1, 100, "VEXABLDN=MSG_MANUAL_REBOOT_CORRUPT", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "result " << c.result << (c.server ? " server" : "")
                                    << " flag " << c.flag << " answer " << c.answer);
    ChosenWindows windows(10, 0, c.server ? VER_NT_SERVER : VER_NT_WORKSTATION);
    HeldEvent status(kInstallationStatusEvent);
    ForgetShownMessages();
    SetExitCode(rebootUi_, c.answer);
    SetRebootFlag(c.flag);
    system_.calls.clear();

    ShowMessage(c.result);

    std::vector<std::string> expectedShown;
    if (c.shown != nullptr) expectedShown.push_back(c.shown);
    EXPECT_EQ(expectedShown, ShownMessages());
    std::vector<std::string> expectedCalls;
    if (c.restart) expectedCalls = {"stop", ShutdownCall()};
    EXPECT_EQ(expectedCalls, system_.calls);
    EXPECT_EQ(c.flagAfter, RebootFlag());
    EXPECT_EQ(c.result != 1, status.IsSet()) << "installation status event";
  }
}

// The automatic restart is recorded in the install-action list, and the
// flag is cleared only after the service stop and the restart.
TEST_F(RebootMessageTest, AutomaticRestartOrderAndRecord) {
  ChosenWindows windows(10, 0, VER_NT_WORKSTATION);
  SetRebootFlag(1);
  system_.snapshot = [this] { return "flag=" + std::to_string(RebootFlag()); };

  ShowMessage(126);

  std::vector<std::string> expected = {"stop [flag=1]", ShutdownCall() + " [flag=1]"};
  EXPECT_EQ(expected, system_.calls);
  EXPECT_EQ(0, RebootFlag());
  std::vector<std::wstring> actions = product_test::ReadActionRecords(folder_.File(L"InstAct.lst"));
  ASSERT_EQ(1u, actions.size());
  EXPECT_NE(std::wstring::npos, actions[0].find(L"Restarting automatically."));
}

// A restart that cannot be started keeps the flag for the next attempt; a
// failed service stop does not prevent the restart; a message program that
// cannot be started does not prevent the automatic restart.
TEST_F(RebootMessageTest, RestartFailuresAndMissingMessageProgram) {
  ChosenWindows windows(10, 0, VER_NT_WORKSTATION);
  SetRebootFlag(1);
  system_.shellResult = FALSE;
  ShowMessage(126);
  EXPECT_EQ(1, RebootFlag());
  EXPECT_TRUE(log_.Contains(L"MyShellExec fails. (Err -> 2)"));

  system_.shellResult = TRUE;
  system_.stopResult = FALSE;
  system_.calls.clear();
  ::DeleteFileW(rebootUi_.c_str());
  ShowMessage(126);
  EXPECT_EQ((std::vector<std::string>{"stop", ShutdownCall()}), system_.calls);
  EXPECT_TRUE(log_.Contains(L"StopCurrentVersionCAService failed continue..."));
  EXPECT_TRUE(log_.Contains(L"LP_CreateProcessInContextOfLogedUser Failed."));
  EXPECT_EQ(0, RebootFlag());
}

// The agent is stopped through its own program, which has ended before the
// restart is started.
TEST_F(RebootMessageTest, AgentStoppedBeforeTheRestart) {
  ChosenWindows windows(10, 0, VER_NT_WORKSTATION);
  test_double::ScopedDouble agentDouble(ProgramFolder(), L"vexasrvc.exe");
  const std::wstring& agent = agentDouble.path();
  system_.realServiceStop = true;
  system_.snapshot = [&] { return "stopped=" + std::to_string(ReadRecords(agent).size()); };
  SetExitCode(rebootUi_, kRestartNowExitCode);

  ShowMessage(110);

  EXPECT_EQ((std::vector<std::string>{"stop [stopped=0]", ShutdownCall() + " [stopped=1]"}),
            system_.calls);
  std::vector<Record> stops = ReadRecords(agent);
  ASSERT_EQ(1u, stops.size());
  EXPECT_NE(std::string::npos, stops[0]["commandline"].find(" -stop"));
}

// Windows XP restarts through the privileged call, not shutdown.exe; a
// failed call keeps the flag.
TEST_F(RebootMessageTest, WindowsXPRestartsThroughThePrivilegedCall) {
  ChosenWindows windows(5, 1, VER_NT_WORKSTATION);
  SetRebootFlag(1);
  ShowMessage(126);
  const std::string initiate = "initiate machine=- message=- timeout=0 force=0 reboot=1";
  EXPECT_EQ((std::vector<std::string>{"stop", initiate}), system_.calls);
  EXPECT_EQ(0, RebootFlag());

  SetRebootFlag(1);
  system_.initiateResult = FALSE;
  system_.calls.clear();
  ShowMessage(126);
  EXPECT_EQ((std::vector<std::string>{"stop", initiate}), system_.calls);
  EXPECT_TRUE(log_.Contains(L"MySystemShutdown failed."));
  EXPECT_EQ(1, RebootFlag());
}

// The failed-uninstallation prompt is shown once per marker; without a
// marker it is shown every time.
TEST_F(RebootMessageTest, FailedUninstallPromptOncePerMarker) {
  ChosenWindows windows(10, 0, VER_NT_WORKSTATION);
  ShowMessage(109);
  ShowMessage(109);
  EXPECT_EQ(2u, ShownMessages().size());

  ForgetShownMessages();
  ASSERT_TRUE(testing_support::WriteBytes(MarkerPath(), MarkerBytes(L"Reboot Required.", 109)));
  ShowMessage(109);
  ShowMessage(109);
  EXPECT_EQ(std::vector<std::string>{"VEXABLDN=MSG_MANUAL_REBOOT_FAILED_UNINST"}, ShownMessages());
  EXPECT_TRUE(log_.Contains(L"Reboot required prompt already shown"));
}

// While the program folder's message program runs, no second one is
// started; a program of that name from another folder holds nothing back.
TEST_F(RebootMessageTest, OnlyTheProgramFoldersRunningMessageProgramHoldsTheMessageBack) {
  ChosenWindows windows(10, 0, VER_NT_WORKSTATION);
  system_.realProcessCheck = true;
  test_double::ScopedDouble elsewhere(folder_.path(), L"REBOOTUI.EXE");
  struct Case {
    const char* name;
    std::wstring running;
    size_t shown;
  } cases[] = {{"another folder's", elsewhere.path(), 1}, {"the program folder's", rebootUi_, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetShownMessages();
    test_double::SetSleep(c.running, 20000);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::wstring commandLine = L"\"" + c.running + L"\"";
    ASSERT_TRUE(::CreateProcessW(c.running.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                                 nullptr, nullptr, &startup, &process));
    test_double::WaitForRecords(c.running, 1);
    // The running one has read its sleep; the message shown, if any, ends at once.
    ::Sleep(500);
    ::DeleteFileW((c.running + L".sleep").c_str());
    ForgetShownMessages();

    ShowMessage(110);

    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, 5000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(c.shown, ShownMessages().size());
    EXPECT_EQ(c.shown == 0, log_.Contains(L"REBOOTUI.EXE is already running. Exit."));
  }
  EXPECT_TRUE(log_.Contains(L"\\REBOOTUI.EXE): not counted."));
}

// The privilege is enabled for the restart call only.
TEST_F(RebootMessageTest, ShutdownPrivilegeHeldForTheRestartCallOnly) {
  auto privilegeEnabled = [] {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    PRIVILEGE_SET set = {1, PRIVILEGE_SET_ALL_NECESSARY, {}};
    ::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &set.Privilege[0].Luid);
    BOOL enabled = FALSE;
    ::PrivilegeCheck(token, &set, &enabled);
    ::CloseHandle(token);
    return enabled != FALSE;
  };
  system_.snapshot = [&] { return privilegeEnabled() ? "privilege on" : "privilege off"; };
  ASSERT_FALSE(privilegeEnabled());

  EXPECT_TRUE(MySystemShutdown());
  EXPECT_EQ(
      std::vector<std::string>{
          "initiate machine=- message=- timeout=0 force=0 reboot=1 [privilege on]"},
      system_.calls);
  EXPECT_FALSE(privilegeEnabled());

  system_.initiateResult = FALSE;
  EXPECT_FALSE(MySystemShutdown());
  EXPECT_FALSE(privilegeEnabled()) << "a failed restart call does not keep the privilege";
  EXPECT_TRUE(log_.Contains(L"AdjustTokenPrivileges failed (Err -> 5)"));
}

// The progress window is told only in an automatic major upgrade, through
// the event of the outcome.
TEST_F(RebootMessageTest, ProgressBarEventsOnlyInAutomaticMajorUpgrade) {
  struct Case {
    int upgradeType;
    int autoUpgrade;
    bool success;
    bool doneSet;
    bool failSet;
  } cases[] = {
      {2, 2, true, true, false},
      {2, 2, false, false, true},
      {2, 1, true, false, false},
      {1, 2, false, false, false},
      {kAbsent, kAbsent, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.upgradeType << "/" << c.autoUpgrade << " " << c.success);
    if (c.upgradeType == kAbsent) {
      ::WritePrivateProfileStringW(L"DATA_FOR_UPGRADE", nullptr, nullptr, AgentIni().c_str());
    } else {
      SetUpgradeState(c.upgradeType, c.autoUpgrade);
    }
    HeldEvent done(kProgressBarEvent);
    HeldEvent fail(kProgressBarFailEvent);
    EXPECT_TRUE(StopProgressbar(c.success));
    EXPECT_EQ(c.doneSet, done.IsSet());
    EXPECT_EQ(c.failSet, fail.IsSet());
  }
  // Without the events nothing fails.
  SetUpgradeState(2, 2);
  EXPECT_TRUE(StopProgressbar(true));
}

}  // namespace
