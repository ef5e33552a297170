// Replace- and delete-on-reboot on the 9x family: the "rename" section of
// wininit.ini in a Windows folder of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reboot/copy_on_reboot.h"
#include "reboot_test_support.h"

using reboot_test::RecordingRebootSystem;
using testing_support::FileExists;
using testing_support::TempFolder;

namespace {

class WininitTest : public ::testing::Test {
 protected:
  WininitTest() {
    system_.isNT = false;
    system_.windowsFolder = folder_.path().substr(0, folder_.path().size() - 1);
    wininit_ = folder_.File(L"wininit.ini");
  }

  // The section's lines in order.
  std::vector<std::wstring> RenameLines() const {
    std::vector<wchar_t> buffer(kRenameSectionSize, L'\0');
    DWORD length =
        ::GetPrivateProfileSectionW(L"rename", buffer.data(), kRenameSectionSize, wininit_.c_str());
    std::vector<std::wstring> lines;
    for (DWORD start = 0; start < length;) {
      std::wstring line(buffer.data() + start);
      start += static_cast<DWORD>(line.size()) + 1;
      lines.push_back(line);
    }
    return lines;
  }

  TempFolder folder_;
  RecordingRebootSystem system_;
  std::wstring wininit_;
};

TEST_F(WininitTest, DeletionGoesFirstAndKeepsTheQueuedLines) {
  ::WritePrivateProfileStringW(L"rename", L"C:\\app\\a.dll", L"C:\\app\\a.new", wininit_.c_str());
  ::WritePrivateProfileStringW(L"rename", L"C:\\app\\b.dll", L"C:\\app\\b.new", wininit_.c_str());

  EXPECT_TRUE(CopyOnReboot(L"C:\\agent\\InstRes.LST", nullptr));

  std::vector<std::wstring> expected = {L"NUL=C:\\agent\\InstRes.LST",
                                        L"C:\\app\\a.dll=C:\\app\\a.new",
                                        L"C:\\app\\b.dll=C:\\app\\b.new"};
  EXPECT_EQ(expected, RenameLines());
}

// wininit.ini is created when missing; a replacement is a line
// target=source.
TEST_F(WininitTest, ReplacementCreatesTheFileWithTargetEqualsSource) {
  ASSERT_FALSE(FileExists(wininit_));
  EXPECT_TRUE(CopyOnReboot(L"C:\\app\\c.new", L"C:\\app\\c.dll"));
  EXPECT_EQ(std::vector<std::wstring>{L"C:\\app\\c.dll=C:\\app\\c.new"}, RenameLines());

  DeleteFileOnReboot_9X(L"C:\\app\\old.dll");
  std::vector<std::wstring> expected = {L"NUL=C:\\app\\old.dll", L"C:\\app\\c.dll=C:\\app\\c.new"};
  EXPECT_EQ(expected, RenameLines());
}

// A full section: the deletion still goes first, whole old lines are kept in
// order and the rest is dropped from the end, never cut.
TEST_F(WininitTest, FullSectionKeepsTheDeletionFirstAndDropsOldLinesFromTheEnd) {
  std::string text = "[rename]\r\n";
  std::vector<std::wstring> queued;
  for (int i = 0; i < 400; ++i) {
    const std::string line =
        "C:\\queued\\file" + std::to_string(i) + ".dll=C:\\queued\\a-rather-long-source.new";
    text += line + "\r\n";
    queued.push_back(testing_support::Widen(line));
  }
  ASSERT_TRUE(testing_support::WriteText(wininit_, text));

  EXPECT_TRUE(CopyOnReboot(L"C:\\agent\\InstRes.LST", nullptr));

  const std::vector<std::wstring> lines = RenameLines();
  ASSERT_GT(lines.size(), 100u);
  ASSERT_LT(lines.size(), 401u) << "some old lines had to go";
  EXPECT_EQ(L"NUL=C:\\agent\\InstRes.LST", lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(queued[i - 1], lines[i]) << i;
}

// A deletion that cannot be queued at all reaches the caller.
TEST_F(WininitTest, DeletionThatCannotFitFails) {
  const std::wstring huge = L"C:\\" + std::wstring(kRenameSectionSize, L'x');
  EXPECT_FALSE(DeleteFileOnReboot_9X(huge.c_str()));
  EXPECT_FALSE(CopyOnReboot(huge.c_str(), nullptr));
}

TEST_F(WininitTest, FailuresAndTheNTFamily) {
  EXPECT_FALSE(CopyOnReboot(nullptr, L"C:\\app\\c.dll"));

  system_.windowsFolder.clear();
  EXPECT_FALSE(CopyOnReboot(L"C:\\app\\c.new", L"C:\\app\\c.dll"));

  // A Windows folder that does not exist: wininit.ini cannot be created.
  system_.windowsFolder = folder_.File(L"missing");
  EXPECT_FALSE(CopyOnReboot(L"C:\\app\\c.new", nullptr));

  // On the NT family the 9x deletion does nothing.
  system_.windowsFolder = folder_.path().substr(0, folder_.path().size() - 1);
  system_.isNT = true;
  DeleteFileOnReboot_9X(L"C:\\app\\old.dll");
  EXPECT_FALSE(FileExists(wininit_));
}

}  // namespace
