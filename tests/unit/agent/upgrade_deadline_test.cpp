// The latest upgrade time from the product key that scanchk.dat names, and
// the clock of the consent flow: rounding to the minute and the scoped
// replacement of the clock.
#include "agent/consent/upgrade_deadline.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "agent/consent/upgrade_clock.h"
#include "consent_test_support.h"
#include "support/log_capture.h"

using namespace consent_test;
using testing_support::LogCapture;
using testing_support::TempFolder;

namespace {

class UpgradeDeadlineTest : public ::testing::Test {
 protected:
  UpgradeDeadlineTest() : log_(folder_) {}
  TempFolder folder_;
  LogCapture log_;
  UpgradeProductKey product_;
};

TEST_F(UpgradeDeadlineTest, ReadsTheProductKeyNamedByScanchk) {
  ASSERT_TRUE(product_.SetDeadline(kTenOClock));
  DWORD latest = 7;
  EXPECT_TRUE(GetDueTimesFromReg(&latest));
  EXPECT_EQ(kTenOClock, latest);
  EXPECT_TRUE(log_.Contains(L"Registry Key Going to Read " + product_.path()));
  EXPECT_EQ(kTenOClock, ReadLatestUpgradeTime(kTenOClock - 600));
}

// No usable value: 0, logged, and three days after the time of reading.
TEST_F(UpgradeDeadlineTest, UnreadableValueIsZero) {
  const std::wstring text = L"1767261600";
  struct Case {
    const char* name;
    DWORD type;
    const void* data;
    DWORD bytes;
  } cases[] = {
      {"missing", REG_NONE, nullptr, 0},
      {"text", REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))},
      {"short binary", REG_BINARY, "\x10\x27", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    product_.RemoveDeadline();
    if (c.data != nullptr) {
      ASSERT_TRUE(product_.key().Set(L"MaxTimeToUpgrade", c.type, c.data, c.bytes));
    }
    DWORD latest = 7;
    EXPECT_TRUE(GetDueTimesFromReg(&latest));
    EXPECT_EQ(0u, latest);
    EXPECT_EQ(kTenOClock + kDefaultUpgradeDelaySeconds, ReadLatestUpgradeTime(kTenOClock));
  }
  EXPECT_TRUE(log_.Contains(L"GetRegDWORDValue Failed to get the Max Time to Upgrade."));
  EXPECT_FALSE(GetDueTimesFromReg(nullptr));
}

TEST(UpgradeClockTest, RoundsToTheNearestMinute) {
  struct Case {
    DWORD seconds;
    DWORD rounded;
  } cases[] = {
      {kTenOClock, kTenOClock},           {kTenOClock + 1, kTenOClock},
      {kTenOClock + 30, kTenOClock},      {kTenOClock + 31, kTenOClock + 60},
      {kTenOClock + 59, kTenOClock + 60}, {0xFFFFFFFFUL, 0xFFFFFFFFUL - 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rounded, RoundToNearestMinute(c.seconds)) << c.seconds;
  }
}

// A clock is in force for its scope only; nested scopes give back the outer
// clock, and the system clock comes back last.
TEST(UpgradeClockTest, ScopedClockRestoresThePreviousOne) {
  const UpgradeClock* system = &CurrentUpgradeClock();
  {
    FakeClock outer(kTenOClock + 31);
    EXPECT_EQ(kTenOClock + 60, GetCurrentUpgradeTime());
    {
      FakeClock inner(kTenOClock + 90);
      EXPECT_EQ(kTenOClock + 60, GetCurrentUpgradeTime());
      CurrentUpgradeClock().Sleep(45000);
      EXPECT_EQ(kTenOClock + 120, GetCurrentUpgradeTime());
      EXPECT_TRUE(outer.sleeps().empty());
    }
    EXPECT_EQ(&outer, &CurrentUpgradeClock());
  }
  EXPECT_EQ(system, &CurrentUpgradeClock());
}

// The system clock counts seconds since 1970 UTC, like time().
TEST(UpgradeClockTest, SystemClockCountsSecondsSince1970) {
  const long long before = static_cast<long long>(std::time(nullptr));
  DWORD now = 0;
  ASSERT_TRUE(CurrentUpgradeClock().NowSeconds(&now));
  const long long after = static_cast<long long>(std::time(nullptr));
  EXPECT_LE(before, static_cast<long long>(now));
  EXPECT_GE(after, static_cast<long long>(now));
}

}  // namespace
