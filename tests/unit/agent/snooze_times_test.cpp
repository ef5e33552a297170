// The snooze times the consent prompt may answer with: the configured list,
// the default one, and which pieces of a list count.
#include "agent/consent/snooze_times.h"

#include <gtest/gtest.h>

#include <string>

#include "consent_test_support.h"
#include "support/log_capture.h"

using namespace consent_test;
using testing_support::LogCapture;
using testing_support::TempFolder;

namespace {

TEST(SnoozeListTest, WhichPiecesCount) {
  struct Case {
    const wchar_t* list;
    DWORD minutes;
    bool listed;
  } cases[] = {
      {L"60,120,180,240", 120, true},
      {L"60,120,180,240", 240, true},
      {L"60,120,180,240", 45, false},
      {L"15,30", 15, true},
      {L"15,30", 30, true},
      {L"15,30", 60, false},
      {L" 15 ,\t30 ", 30, true},
      {L"15,,30", 30, true},
      {L"", 60, false},
      // No snooze of 0 minutes, even when listed or when a piece is no number.
      {L"0,60", 0, false},
      {L"soon,60", 0, false},
      {L"15x,30", 15, false},
      {L"-15,30", 15, false},
      {L"1 5,30", 15, false},
      // Only what one wait in milliseconds can hold.
      {L"71582", 71582, true},
      {L"71583", 71583, false},
      {L"4294967297", 1, false},  // 2^32 + 1 must not wrap to 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.list) + " " + std::to_string(c.minutes));
    EXPECT_EQ(c.listed, IsListedSnoozeTime(c.list, c.minutes));
  }
}

class SnoozeSettingTest : public ::testing::Test {
 protected:
  SnoozeSettingTest() : log_(folder_) {}
  TempFolder folder_;
  LogCapture log_;
  SnoozeSetting setting_;
};

TEST_F(SnoozeSettingTest, ConfiguredList) {
  setting_.Set(L"15,30");
  std::wstring text;
  EXPECT_TRUE(GetClientSnoozeTimers(&text));
  EXPECT_EQ(L"15,30", text);
  EXPECT_TRUE(
      log_.Contains(L"Config Path is " + ShortPath(ProgramFolder()) + L"config\\vexaadv.ini"));
  EXPECT_TRUE(VerifySnoozeTime(15));
  EXPECT_TRUE(VerifySnoozeTime(30));
  EXPECT_FALSE(VerifySnoozeTime(60));
  EXPECT_TRUE(log_.Contains(L"Snooze time verification passed"));
  EXPECT_FALSE(log_.Contains(L"wstrSnoozeTime is empty"));
}

// A missing or empty setting is a failure of the reading and the default
// list "60,120,180,240" for the verification.
TEST_F(SnoozeSettingTest, MissingOrEmptySettingMeansTheDefaultList) {
  for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L""}) {
    SCOPED_TRACE(value == nullptr ? "missing" : "empty");
    setting_.Set(value);
    std::wstring text = L"left over";
    EXPECT_FALSE(GetClientSnoozeTimers(&text));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(log_.Contains(L"GetPrivateProfileStringW failed with error code "));
    for (DWORD minutes : {60, 120, 180, 240}) EXPECT_TRUE(VerifySnoozeTime(minutes)) << minutes;
    for (DWORD minutes : {0, 15, 45, 300}) EXPECT_FALSE(VerifySnoozeTime(minutes)) << minutes;
    EXPECT_TRUE(
        log_.Contains(L"wstrSnoozeTime is empty so taking default snooze value as 60,120,180,240"));
  }
}

}  // namespace
