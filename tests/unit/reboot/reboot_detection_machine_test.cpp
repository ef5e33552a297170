// Whether a restart is still pending: the marker's content, the queued
// deletion in the real pending file-rename list and the last shutdown time
// against the marker's last write. Both registry values are saved and put
// back by each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_state.h"
#include "platform/scoped_types.h"
#include "reboot/reboot_required.h"
#include "reboot/shutdown_time.h"
#include "reboot_test_support.h"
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

std::vector<unsigned char> Head(std::vector<unsigned char> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

class RebootDetectionTest : public ::testing::Test {
 protected:
  RebootDetectionTest() : log_(folder_), windows_(10, 0, VER_NT_WORKSTATION) {
    rebootUi_ = rebootUiDouble_.path();
    ::DeleteFileW(StatusRecord().c_str());
  }
  ~RebootDetectionTest() override {
    ::DeleteFileW(StatusRecord().c_str());
    ::DeleteFileW(MarkerPath().c_str());
  }

  static std::wstring StatusRecord() { return ProgramFolder() + L"INSTSTS.JSON"; }

  std::string StatusRecordText() const {
    std::vector<unsigned char> bytes = ReadBytes(StatusRecord());
    return std::string(bytes.begin(), bytes.end());
  }

  std::vector<std::string> ShownCommandLines() const {
    std::vector<std::string> lines;
    for (Record& record : ReadRecords(rebootUi_)) lines.push_back(record["commandline"]);
    return lines;
  }

  void QueueMarkerDeletion() const {
    ASSERT_TRUE(::MoveFileExW(MarkerPath().c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  }

  TempFolder folder_;
  LogCapture log_;
  CleanPendingRenames pending_;
  ChosenShutdownTime shutdown_;
  RecordingRebootSystem system_;
  ActiveConsoleSession session_;
  ChosenWindows windows_;
  test_double::ScopedDouble rebootUiDouble_{ProgramFolder(), L"REBOOTUI.EXE"};
  std::wstring rebootUi_;
};

// Markers that do not count: nothing recorded, nothing shown, the file left.
TEST_F(RebootDetectionTest, NoValidMarkerMeansNoRebootRequired) {
  QueueMarkerDeletion();
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"short of the code", std::vector<unsigned char>(36, 0x41)},
      {"text only", Head(MarkerBytes(L"Reboot Required.", 110), 34)},
      {"other text", MarkerBytes(L"Reboot Needed...", 110)},
      {"text unterminated",
       [] {
         std::vector<unsigned char> b = MarkerBytes(L"Reboot Required.", 110);
         b[32] = 'x';
         return b;
       }()},
  };
  EXPECT_FALSE(IsRebootRequired()) << "no marker";
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteBytes(MarkerPath(), c.bytes));
    EXPECT_FALSE(IsRebootRequired()) << c.what;
    EXPECT_EQ(c.bytes, ReadBytes(MarkerPath())) << c.what;
  }
  EXPECT_FALSE(FileExists(StatusRecord()));
  EXPECT_TRUE(ShownCommandLines().empty());
}

// A queued deletion of the marker, or of any "InstRes.LST", keeps the
// restart pending even after a later shutdown time: error 502 is recorded
// and the message for the stored result shown.
TEST_F(RebootDetectionTest, QueuedDeletionKeepsTheRestartPending) {
  struct Case {
    const wchar_t* text;
    bool queueOwn;
    std::vector<std::wstring> otherEntries;
  } cases[] = {
      {L"Reboot Required.", true, {}},
      {L"REBOOT REQUIRED.", true, {}},
      {L"reboot required.", false, {L"\\??\\D:\\elsewhere\\InstRes.LST", L""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.text));
    pending_.Set(c.otherEntries);
    ::DeleteFileW(StatusRecord().c_str());
    ::DeleteFileW((rebootUi_ + L".record").c_str());
    ASSERT_TRUE(WriteBytes(MarkerPath(), MarkerBytes(c.text, 110)));
    if (c.queueOwn) QueueMarkerDeletion();
    shutdown_.Set(Shifted(LastWriteTime(MarkerPath()), 3600));

    EXPECT_TRUE(IsRebootRequired());

    EXPECT_TRUE(FileExists(MarkerPath()));
    EXPECT_NE(std::string::npos, StatusRecordText().find("\"ecd\":502"));
    EXPECT_EQ(std::vector<std::string>{MessageCommandLine(rebootUi_,
                                                          "VEXABLDN=MSG_MANUAL_REBOOT_NATIVE")},
              ShownCommandLines());
  }
}

// Nothing queued: the last shutdown time decides. A marker older than the
// last shutdown outlived a restart and is deleted; otherwise, or when the
// shutdown time cannot be read or the marker cannot be deleted, the restart
// is still pending.
TEST_F(RebootDetectionTest, WithoutQueuedDeletionTheShutdownTimeDecides) {
  struct Case {
    const char* what;
    bool setTime;
    long long shutdownAfterWrite;  // seconds
    bool heldAgainstDeletion;
    bool required;
  } cases[] = {
      {"shutdown after the write", true, 60, false, false},
      {"shutdown at the write", true, 0, false, true},
      {"shutdown before the write", true, -60, false, true},
      {"no shutdown time", false, 0, false, true},
      {"marker cannot be deleted", true, 60, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteBytes(MarkerPath(), MarkerBytes(L"Reboot Required.", 201)));
    if (c.setTime) {
      shutdown_.Set(Shifted(LastWriteTime(MarkerPath()), c.shutdownAfterWrite));
    } else {
      shutdown_.Clear();
    }
    ::DeleteFileW(StatusRecord().c_str());
    // Readable by everyone, deletable by no one while held.
    ScopedHandle held;
    if (c.heldAgainstDeletion) {
      held.reset(::CreateFileW(MarkerPath().c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(held);
    }

    EXPECT_EQ(c.required, IsRebootRequired());

    EXPECT_EQ(c.required, FileExists(MarkerPath()));
    EXPECT_EQ(c.required, FileExists(StatusRecord()));
  }
  EXPECT_TRUE(log_.Contains(L"InstRes.LST file deleted so reboot is not required"));
  EXPECT_TRUE(log_.Contains(L"DeleteFileW failed for InstRes.LST. Error:(32)."));
}

TEST_F(RebootDetectionTest, ShutdownComparisonFailures) {
  bool rebooted = true;
  EXPECT_FALSE(
      CheckingSystemRebootedAfterInstResModified(folder_.File(L"missing").c_str(), &rebooted));
  EXPECT_FALSE(rebooted);

  ASSERT_TRUE(WriteBytes(MarkerPath(), MarkerBytes(L"Reboot Required.", 201)));
  rebooted = true;
  EXPECT_FALSE(CheckingSystemRebootedAfterInstResModified(MarkerPath().c_str(), &rebooted));
  EXPECT_FALSE(rebooted);
  EXPECT_TRUE(log_.Contains(L"RegQueryValueEx failed - errorMsg(2)."));
}

}  // namespace
