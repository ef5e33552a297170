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
    DWORD length = ::GetPrivateProfileSectionW(L"rename", buffer.data(), kRenameSectionSize,
                                               wininit_.c_str());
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

// A section that does not fit the buffer would come back cut; it is left as
// it is rather than written back with a cut line.
TEST_F(WininitTest, OversizedSectionIsLeftUnchanged) {
  std::string text = "[rename]\r\n";
  for (int i = 0; i < 400; ++i) {
    text += "C:\\queued\\file" + std::to_string(i) + ".dll=C:\\queued\\a-rather-long-source.new\r\n";
  }
  ASSERT_TRUE(testing_support::WriteText(wininit_, text));
  const std::vector<unsigned char> before = testing_support::ReadBytes(wininit_);

  DeleteFileOnReboot_9X(L"C:\\agent\\InstRes.LST");

  EXPECT_EQ(before, testing_support::ReadBytes(wininit_));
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
