// The prompt-shown flag kept in the reboot marker.
#include <gtest/gtest.h>

#include "reboot/reboot_prompt_flag.h"
#include "reboot_test_support.h"

using namespace reboot_test;
using testing_support::FileExists;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// Each case starts without a marker and leaves none.
class RebootPromptFlag : public ::testing::Test {
 protected:
  void SetUp() override { ::DeleteFileW(MarkerPath().c_str()); }
  void TearDown() override { ::DeleteFileW(MarkerPath().c_str()); }
};

TEST_F(RebootPromptFlag, FirstCallSetsTheFlagAndTheSecondFindsIt) {
  const std::vector<unsigned char> marker = MarkerBytes(L"Reboot Required.", 109);
  ASSERT_TRUE(WriteBytes(MarkerPath(), marker));

  EXPECT_FALSE(IsRebootPromptAlreadyShown());
  const DWORD shown = 1;
  EXPECT_EQ(MarkerBytes(L"Reboot Required.", 109, &shown), ReadBytes(MarkerPath()));

  EXPECT_TRUE(IsRebootPromptAlreadyShown());
  EXPECT_EQ(42u, ReadBytes(MarkerPath()).size());
}

// A flag of another value counts as not shown and is set to 1.
TEST_F(RebootPromptFlag, OtherFlagValueIsReplaced) {
  const DWORD other = 7;
  ASSERT_TRUE(WriteBytes(MarkerPath(), MarkerBytes(L"Reboot Required.", 109, &other)));
  EXPECT_FALSE(IsRebootPromptAlreadyShown());
  const DWORD shown = 1;
  EXPECT_EQ(MarkerBytes(L"Reboot Required.", 109, &shown), ReadBytes(MarkerPath()));
}

TEST_F(RebootPromptFlag, NoMarkerIsNotShownAndCreatesNothing) {
  EXPECT_FALSE(IsRebootPromptAlreadyShown());
  EXPECT_FALSE(IsRebootPromptAlreadyShown());
  EXPECT_FALSE(FileExists(MarkerPath()));
}

}  // namespace
