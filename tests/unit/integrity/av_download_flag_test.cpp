/*
 * Tests that CheckAndTurnOFFAVDownlodedFlag clears avbuilddownloaded in the program folder's
 * config\agent.ini only when the flag reads 1. Any other value, a missing key or a missing file is
 * left byte for byte as it was. TearDown deletes the ini after each test.
 */
#include "integrity/av_download_flag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "vexamisc.h"

using namespace testing_support;

namespace {

// The agent library keeps its flags in config\agent.ini of the program folder.
class AvDownloadFlagTest : public ::testing::Test {
 protected:
  void TearDown() override { ::DeleteFileW(ini_.c_str()); }
  std::wstring ini_ = ProgramFolder() + L"config\\agent.ini";
};

}  // namespace

TEST_F(AvDownloadFlagTest, SetFlagIsTurnedOff) {
  ASSERT_TRUE(WriteText(ini_, "[AGENT_FLAGS]\r\navbuilddownloaded=1\r\n"));
  CheckAndTurnOFFAVDownlodedFlag();
  // The value starts at 1, so a 0 read back can only come from the file.
  unsigned char downloaded = 1;
  ASSERT_TRUE(GetIsAVBuildDownloaded(&downloaded));
  EXPECT_EQ(0, downloaded);
}

TEST_F(AvDownloadFlagTest, ClearOrUnreadableFlagIsLeftAlone) {
  for (const char* text : {"[AGENT_FLAGS]\r\navbuilddownloaded=0\r\n",
                           "[AGENT_FLAGS]\r\navbuilddownloaded=yes\r\n", "[AGENT_FLAGS]\r\n"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(WriteText(ini_, text));
    std::vector<unsigned char> before = ReadBytes(ini_);
    CheckAndTurnOFFAVDownlodedFlag();
    EXPECT_EQ(before, ReadBytes(ini_));
  }
  ::DeleteFileW(ini_.c_str());
  // With no ini at all, the check must not create one.
  CheckAndTurnOFFAVDownlodedFlag();
  EXPECT_FALSE(FileExists(ini_));
}
