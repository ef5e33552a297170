/*
 * Checks that GetAccountSid builds the Everyone and Administrators SIDs from account names, in any
 * letter case, without a look-up. It also checks that it reports through fromAuthority how the SID
 * was made, which depends on whether OsOverride presents a 32-bit system. FreeAccountSid is always
 * handed that flag back.
 */
#include "process/security/account_sid.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "os_override.h"
#include "platform/scoped_types.h"
#include "support/test_support.h"

namespace {

// The SID in string form, or "(bad SID)" when it cannot be converted.
std::string SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return "(bad SID)";
  ScopedLocalMem holder(text);
  return testing_support::Narrow(text);
}

}  // namespace

TEST(AccountSid, BuildsWellKnownSidsWithoutALookUp) {
  struct Case {
    const wchar_t* account;
    bool is64BitOS;
    const char* sid;  // null: none built
    bool fromAuthority;
  };
  // "Administrator" succeeds but builds no SID, unlike the other names.
  const Case cases[] = {
      {L"Everyone", true, "S-1-1-0", false},    {L"administrators", true, "S-1-5-32-544", false},
      {L"Jeder", true, "S-1-1-0", false},  // any other name is Everyone
      {L"Everyone", false, "S-1-1-0", true},    {L"ADMINISTRATORS", false, "S-1-5-32-544", true},
      {L"Administrator", true, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.account) + (c.is64BitOS ? " 64" : " 32"));
    OsOverride os;
    if (!c.is64BitOS) os.Set32BitOS();
    // Both outputs start at values the call must overwrite: a dummy non-null pointer and the
    // opposite of the expected flag.
    PSID sid = reinterpret_cast<PSID>(1);
    bool fromAuthority = !c.fromAuthority;
    ASSERT_TRUE(GetAccountSid(c.account, &sid, &fromAuthority));
    EXPECT_EQ(fromAuthority, c.fromAuthority);
    if (c.sid == nullptr) {
      EXPECT_EQ(sid, nullptr);
    } else {
      ASSERT_NE(sid, nullptr);
      EXPECT_EQ(SidText(sid), c.sid);
    }
    // Freed with the flag GetAccountSid returned, even when sid is null.
    FreeAccountSid(sid, fromAuthority);
  }
}

// A null account, SID pointer or flag pointer is each refused on its own.
TEST(AccountSid, RefusesMissingArguments) {
  PSID sid = nullptr;
  bool fromAuthority = false;
  EXPECT_FALSE(GetAccountSid(nullptr, &sid, &fromAuthority));
  EXPECT_FALSE(GetAccountSid(L"Everyone", nullptr, &fromAuthority));
  EXPECT_FALSE(GetAccountSid(L"Everyone", &sid, nullptr));
}
