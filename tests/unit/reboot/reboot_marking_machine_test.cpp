// Marking the computer for a restart: the marker, its deletion queued in the
// real pending file-rename list (saved and put back by each test), the
// message that follows or, in an automatic major upgrade, the restart five
// minutes later; and replace-on-reboot on the NT family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_state.h"
#include "reboot/copy_on_reboot.h"
#include "reboot/reboot_events.h"
#include "reboot/reboot_marking.h"
#include "reboot/reboot_required.h"
#include "reboot_test_support.h"
#include "run/report/status_event.h"
#include "support/log_capture.h"

using namespace reboot_test;
using test_double::InstallDouble;
using test_double::ReadRecords;
using testing_support::FileExists;
using testing_support::LogCapture;
using testing_support::ProgramFolder;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

namespace {

class RebootMarkingTest : public ::testing::Test {
 protected:
  RebootMarkingTest() : log_(folder_), windows_(10, 0, VER_NT_WORKSTATION) {
    rebootUi_ = rebootUiDouble_.path();
    RemoveLeftovers();
  }
  ~RebootMarkingTest() override { RemoveLeftovers(); }

  // What an earlier case left: the message program's starts and answer, the
  // agent's settings and the marker (a file, or the folder in its way).
  void RemoveLeftovers() const {
    ::DeleteFileW((rebootUi_ + L".record").c_str());
    ::DeleteFileW((rebootUi_ + L".exitcode").c_str());
    ::DeleteFileW(AgentIni().c_str());
    ::DeleteFileW(MarkerPath().c_str());
    ::RemoveDirectoryW(MarkerPath().c_str());
    ::DeleteFileW((ProgramFolder() + L"INSTSTS.JSON").c_str());
  }

  std::vector<std::string> ShownMessages() const {
    std::vector<std::string> shown;
    for (Record& record : ReadRecords(rebootUi_)) {
      const std::string& line = record["commandline"];
      shown.push_back(line.substr(line.rfind(' ') + 1));
    }
    return shown;
  }

  // The marker's own deletion as MoveFileExW queues it.
  static std::vector<std::wstring> MarkerDeletion() {
    return {L"\\??\\" + ShortPath(MarkerPath()), L""};
  }

  TempFolder folder_;
  LogCapture log_;
  CleanPendingRenames pending_;
  RecordingRebootSystem system_;
  ActiveConsoleSession session_;
  ChosenWindows windows_;
  test_double::ScopedDouble rebootUiDouble_{ProgramFolder(), L"REBOOTUI.EXE"};
  std::wstring rebootUi_;
};

// The marker holds the text and the result, its deletion is queued by its
// short path, the message for the result is shown, and the next flow finds
// the restart pending.
TEST_F(RebootMarkingTest, MarkerIsWrittenQueuedAndFoundAgain) {
  const std::vector<std::wstring> other = {L"\\??\\C:\\other.tmp", L""};
  pending_.Set(other);

  ASSERT_TRUE(PutRebootRequired(109));

  // Text and result, and the flag of the prompt just shown.
  const DWORD shown = 1;
  EXPECT_EQ(MarkerBytes(L"Reboot Required.", 109, &shown), ReadBytes(MarkerPath()));
  std::vector<std::wstring> expected = other;
  for (const std::wstring& s : MarkerDeletion()) expected.push_back(s);
  EXPECT_EQ(expected, CleanPendingRenames::Strings());
  EXPECT_EQ(std::vector<std::string>{"VEXABLDN=MSG_MANUAL_REBOOT_FAILED_UNINST"}, ShownMessages());
  EXPECT_TRUE(system_.calls.empty());

  // The flag of the first prompt keeps the second one away.
  EXPECT_TRUE(IsRebootRequired());
  EXPECT_EQ(1u, ShownMessages().size());
}

// A new marker drops the prompt-shown flag of the old one.
TEST_F(RebootMarkingTest, NewMarkerTruncatesTheOldOne) {
  const DWORD shown = 1;
  ASSERT_TRUE(WriteBytes(MarkerPath(), MarkerBytes(L"Reboot Required.", 109, &shown)));
  ASSERT_TRUE(PutRebootRequired(110));
  EXPECT_EQ(MarkerBytes(L"Reboot Required.", 110), ReadBytes(MarkerPath()));
}

// In the automatic flow with consent, result 126 restarts without a message:
// the agent and the progress window are told and the auto-upgrade state is 3
// before the five-minute pause, and shutdown.exe follows the pause.
TEST_F(RebootMarkingTest, AutomaticMajorUpgradeRestartsAfterThePause) {
  SetUpgradeState(2, 2);
  HeldEvent status(kInstallationStatusEvent);
  HeldEvent done(kProgressBarEvent);
  HeldEvent fail(kProgressBarFailEvent);
  system_.snapshot = [&] {
    return "auto=" + std::to_string(AgentSetting(L"DATA_FOR_UPGRADE", L"autoupgrade")) +
           " status=" + std::to_string(status.IsSet()) + " done=" + std::to_string(done.IsSet()) +
           " fail=" + std::to_string(fail.IsSet());
  };

  ASSERT_TRUE(PutRebootRequired(126));

  const std::string state = " [auto=3 status=1 done=1 fail=0]";
  EXPECT_EQ((std::vector<std::string>{"sleep 300000" + state, ShutdownCall() + state}),
            system_.calls);
  EXPECT_TRUE(ShownMessages().empty());
  EXPECT_EQ(MarkerDeletion(), CleanPendingRenames::Strings());
}

// Any other combination falls back to the message, telling the progress
// window of the failure first.
TEST_F(RebootMarkingTest, OtherUpgradeResultsShowTheMessage) {
  struct Case {
    int upgradeType;
    int autoUpgrade;
    int result;
  } cases[] = {{2, 2, 102}, {2, 1, 126}, {1, 2, 126}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.upgradeType << "/" << c.autoUpgrade << " " << c.result);
    SetUpgradeState(c.upgradeType, c.autoUpgrade);
    ::DeleteFileW((rebootUi_ + L".record").c_str());
    HeldEvent done(kProgressBarEvent);
    HeldEvent fail(kProgressBarFailEvent);

    ASSERT_TRUE(PutRebootRequired(c.result));

    EXPECT_TRUE(system_.calls.empty());
    EXPECT_EQ(std::vector<std::string>{"VEXABLDN=MSG_MANUAL_REBOOT_UPGRADE"}, ShownMessages());
    EXPECT_FALSE(done.IsSet());
    EXPECT_EQ(c.upgradeType == 2 && c.autoUpgrade == 2, fail.IsSet());
    EXPECT_EQ(c.autoUpgrade, AgentSetting(L"DATA_FOR_UPGRADE", L"autoupgrade"));
  }
}

// A marker that cannot be written: false, the progress window told of the
// failure, nothing queued, nothing shown.
TEST_F(RebootMarkingTest, UnwritableMarkerFails) {
  SetUpgradeState(2, 2);
  HeldEvent fail(kProgressBarFailEvent);
  ASSERT_TRUE(::CreateDirectoryW(MarkerPath().c_str(), nullptr));

  EXPECT_FALSE(PutRebootRequired(110));

  ::RemoveDirectoryW(MarkerPath().c_str());
  EXPECT_TRUE(fail.IsSet());
  EXPECT_TRUE(CleanPendingRenames::Strings().empty());
  EXPECT_TRUE(ShownMessages().empty());
}

// On the NT family a replacement is queued as source and "!" target; a
// MoveFileExW failure does not fail CopyOnReboot.
TEST_F(RebootMarkingTest, ReplaceOnRebootOnTheNTFamily) {
  const std::wstring source = folder_.File(L"agent.new");
  const std::wstring target = folder_.File(L"agent.dll");
  ASSERT_TRUE(testing_support::WriteText(source, "new"));

  EXPECT_TRUE(CopyOnReboot(source.c_str(), target.c_str()));
  std::vector<std::wstring> expected = {L"\\??\\" + source, L"!\\??\\" + target};
  EXPECT_EQ(expected, CleanPendingRenames::Strings());

  EXPECT_TRUE(CopyOnReboot(L"", target.c_str()));
  EXPECT_TRUE(log_.Contains(L"MoveFileEx failed - Error Code ("));
  EXPECT_EQ(expected, CleanPendingRenames::Strings());
}

}  // namespace
