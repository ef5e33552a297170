/*
 * Checks the event-name builders. BuildEventNameFor adds the "Global\" prefix on NT systems other
 * than NT4. BuildVersionedEventName appends a known agent version. Both refuse rather than
 * truncate a name that does not fit the capacity, leaving the buffer empty.
 */
#include "process/guard/event_name.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os_version.h"
#include "process/agents/known_agent_versions.h"

TEST(EventName, GlobalPrefixOnlyWhereTheSystemHasSessionNamespaces) {
  struct Case {
    bool isNT;
    DWORD osTypeCode;
    const wchar_t* expected;
  };
  // Only the NT4 code and the non-NT family get the bare name; the other NT codes get the prefix.
  const Case cases[] = {
      {true, OS_TYPE_OTHER, L"Global\\vexabldn_1.0"},  // Vista and later
      {true, OS_TYPE_NT5, L"Global\\vexabldn_1.0"},
      {true, OS_TYPE_XP, L"Global\\vexabldn_1.0"},
      {true, OS_TYPE_NT4, L"vexabldn_1.0"},
      {false, OS_TYPE_OTHER, L"vexabldn_1.0"},  // the 9x family
  };
  for (const Case& c : cases) {
    wchar_t name[kEventNameCapacity];
    ASSERT_TRUE(BuildEventNameFor(L"vexabldn_1.0", c.isNT, c.osTypeCode, name, kEventNameCapacity));
    EXPECT_STREQ(name, c.expected) << c.isNT << " " << c.osTypeCode;
  }
}

TEST(EventName, VersionVariantsPrintTheMinorAsANumber) {
  struct Case {
    size_t row;
    const wchar_t* expected;
  };
  // Rows 21 and 22 hold minors 6 and 60, printed as the distinct numbers "7.6" and "7.60", not as
  // a decimal fraction.
  const Case cases[] = {
      {0, L"Global\\g 3.50"},
      {21, L"Global\\g 7.6"},
      {22, L"Global\\g 7.60"},
      {kKnownAgentVersionCount - 1, L"Global\\g 10.13"},
  };
  for (const Case& c : cases) {
    wchar_t name[kEventNameCapacity];
    ASSERT_TRUE(
        BuildVersionedEventName(L"Global\\g", KnownAgentVersions[c.row], name, kEventNameCapacity));
    EXPECT_STREQ(name, c.expected) << c.row;
  }
  // The table has one zeroed entry just past kKnownAgentVersionCount, checked here as its end
  // marker.
  const AgentVersion& end = KnownAgentVersions[kKnownAgentVersionCount];
  EXPECT_EQ(end.major, 0);
  EXPECT_EQ(end.minor, 0);
}

TEST(EventName, ANameThatDoesNotFitIsRefusedNotCut) {
  wchar_t name[kEventNameCapacity];
  // The capacity counts the terminating null: capacity - 8 characters plus the seven of "Global\"
  // fill capacity - 1, so one more 'n' no longer fits.
  const std::wstring longest(kEventNameCapacity - 1 - 7, L'n');  // with "Global\" fills it
  EXPECT_TRUE(BuildEventNameFor(longest.c_str(), true, OS_TYPE_OTHER, name, kEventNameCapacity));
  const std::wstring tooLong = longest + L"n";
  EXPECT_FALSE(BuildEventNameFor(tooLong.c_str(), true, OS_TYPE_OTHER, name, kEventNameCapacity));
  EXPECT_STREQ(name, L"");
  // Already prefixed, this name is capacity - 1 characters long, so it fits alone but not with row
  // 0's " 3.50" appended.
  const std::wstring namespaced = L"Global\\" + longest;  // fits alone, not with a version
  EXPECT_FALSE(
      BuildVersionedEventName(namespaced.c_str(), KnownAgentVersions[0], name, kEventNameCapacity));
  EXPECT_STREQ(name, L"");
}
