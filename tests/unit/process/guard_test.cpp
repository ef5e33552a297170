// The single-instance guard across two real processes: the other process is
// this test program started again with the event to hold named in its
// environment; it holds the event before any test runs and then ends.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os_override.h"
#include "platform/scoped_types.h"
#include "process/guard/guard_event.h"
#include "process/guard/guard_name.h"
#include "process/guard/single_instance.h"
#include "support/test_support.h"

namespace {

const wchar_t kHoldVariable[] = L"VEXA_TEST_HOLD_EVENT";
const wchar_t kReleaseVariable[] = L"VEXA_TEST_RELEASE_EVENT";
const wchar_t kSecurityVariable[] = L"VEXA_TEST_HOLD_SDDL";

// As another installation's guard: everyone may use it, and its owner is the
// one the token gives, as Windows gives one to every object (Wine gives an
// event created without a descriptor no owner at all).
const wchar_t kInstallationsSecurity[] = L"D:(A;;GA;;;WD)";

// A name no other test process uses.
std::wstring UniqueName(const wchar_t* what) {
  static LONG counter = 0;
  return std::wstring(L"vexatest_") + what + L"_" + std::to_wstring(::GetCurrentProcessId()) +
         L"_" + std::to_wstring(::InterlockedIncrement(&counter));
}

// An event that refuses us is there all the same.
bool EventExists(const std::wstring& name) {
  ScopedHandle event(::OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
  return event.valid() || ::GetLastError() == ERROR_ACCESS_DENIED;
}

// Another process that creates an event of a given name, with the security
// descriptor sddl (under Wine any owner may be given), and holds it until
// told to end.
class EventHolder {
 public:
  ~EventHolder() { Stop(); }

  bool Start(const std::wstring& eventName, const wchar_t* sddl = kInstallationsSecurity) {
    const std::wstring releaseName = UniqueName(L"release");
    release_.reset(::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));
    if (!release_) return false;
    ::SetEnvironmentVariableW(kHoldVariable, eventName.c_str());
    ::SetEnvironmentVariableW(kReleaseVariable, releaseName.c_str());
    ::SetEnvironmentVariableW(kSecurityVariable, sddl);

    wchar_t program[MAX_PATH];
    if (::GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return false;
    std::wstring commandLine = std::wstring(L"\"") + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    const BOOL started = ::CreateProcessW(program, &commandLine[0], nullptr, nullptr, FALSE, 0,
                                          nullptr, nullptr, &startup, &info);
    ::SetEnvironmentVariableW(kHoldVariable, nullptr);
    ::SetEnvironmentVariableW(kReleaseVariable, nullptr);
    ::SetEnvironmentVariableW(kSecurityVariable, nullptr);
    if (!started) return false;
    ScopedHandle thread(info.hThread);
    process_.reset(info.hProcess);

    // Ready once the event can be seen; a child that ended early failed.
    for (int i = 0; i < 300; ++i) {
      if (EventExists(eventName)) return true;
      if (::WaitForSingleObject(process_.get(), 50) == WAIT_OBJECT_0) return false;
    }
    return false;
  }

  // Lets the holder end and waits until it has.
  bool Stop() {
    if (!process_) return true;
    ::SetEvent(release_.get());
    const bool ended = ::WaitForSingleObject(process_.get(), 30000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(process_.get(), 1);
    process_.reset();
    return ended;
  }

 private:
  ScopedHandle release_;
  ScopedHandle process_;
};

}  // namespace

namespace {

// As the other process of the tests below (which name the events in the
// environment), this program holds the event until released and ends before
// GoogleTest starts.
int HoldEventWhenAsked() {
  wchar_t holdName[512];
  wchar_t releaseName[512];
  wchar_t sddl[512];
  if (::GetEnvironmentVariableW(kHoldVariable, holdName, 512) == 0) return 0;
  if (::GetEnvironmentVariableW(kReleaseVariable, releaseName, 512) == 0) ::ExitProcess(3);
  if (::GetEnvironmentVariableW(kSecurityVariable, sddl, 512) == 0) ::ExitProcess(4);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    ::ExitProcess(5);
  }
  ScopedLocalMem descriptorHolder(descriptor);
  SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  ScopedHandle event(::CreateEventW(&attributes, TRUE, FALSE, holdName));
  ScopedHandle release(::OpenEventW(SYNCHRONIZE, FALSE, releaseName));
  if (!event || !release) ::ExitProcess(2);
  ::WaitForSingleObject(release.get(), 60000);
  ::ExitProcess(0);
}

const int g_holdEventWhenAsked = HoldEventWhenAsked();

}  // namespace

TEST(SingleInstanceGuard, SeesTheGuardOrAKnownVersionVariantHeldByAnotherProcess) {
  struct Case {
    const wchar_t* suffix;
    bool running;
  };
  const Case cases[] = {
      {L"", true},      {L" 3.50", true},   // first row of the version table
      {L" 7.60", true}, {L" 10.13", true},  // last row
      {L" 7.7", false}, {L" 3.5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("suffix '" + testing_support::Narrow(c.suffix) + "'");
    const std::wstring base = UniqueName(L"guard");
    EventHolder holder;
    ASSERT_TRUE(holder.Start(L"Global\\" + base + c.suffix));
    EXPECT_EQ(IsAlreadyRunning(base.c_str()), c.running);
  }
}

TEST(SingleInstanceGuard, GoesWhenItsLastHolderEnds) {
  const std::wstring base = UniqueName(L"guard");
  EXPECT_FALSE(IsAlreadyRunning(base.c_str()));
  EventHolder holder;
  ASSERT_TRUE(holder.Start(L"Global\\" + base));
  EXPECT_TRUE(IsAlreadyRunning(base.c_str()));
  ASSERT_TRUE(holder.Stop());
  EXPECT_FALSE(IsAlreadyRunning(base.c_str()));
  EXPECT_FALSE(IsAlreadyRunning(nullptr));
}

TEST(GuardEvent, CreatingANameAnotherProcessHoldsGivesAHandleToThatEvent) {
  const std::wstring base = UniqueName(L"guard");
  EventHolder holder;
  ASSERT_TRUE(holder.Start(L"Global\\" + base));

  SECURITY_ATTRIBUTES* attributes = nullptr;
  PSID sid = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  HANDLE event = CreateEventEx(&attributes, &sid, &acl, &descriptor, base.c_str());
  ASSERT_NE(event, nullptr);

  // Ours keeps the event alive after the other process ended.
  ASSERT_TRUE(holder.Stop());
  EXPECT_TRUE(IsAlreadyRunning(base.c_str()));

  EXPECT_TRUE(DestroyEventEx(&attributes, &sid, &acl, &descriptor, &event));
  EXPECT_EQ(event, nullptr);
  EXPECT_EQ(attributes, nullptr);
  EXPECT_FALSE(IsAlreadyRunning(base.c_str()));
}

// The DACL, as built and as the kernel keeps it: SYSTEM and the
// Administrators may do anything, everyone else may only wait on the guard,
// test it and read its owner; no one else may set, reset or re-secure it.
TEST(GuardEvent, GrantsSystemAndAdministratorsFullAccessAndEveryoneElseOnlyWaitingAndReading) {
  const std::wstring base = UniqueName(L"guard");
  SECURITY_ATTRIBUTES* attributes = nullptr;
  PSID sid = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  HANDLE event = CreateEventEx(&attributes, &sid, &acl, &descriptor, base.c_str());
  ASSERT_NE(event, nullptr);

  PSECURITY_DESCRIPTOR kept = nullptr;
  ASSERT_EQ(::GetSecurityInfo(event, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &kept),
            static_cast<DWORD>(ERROR_SUCCESS));
  ScopedLocalMem keptHolder(kept);
  const std::vector<std::wstring> expected = {
      L"S-1-5-18:0x001F0003",      // SYSTEM: EVENT_ALL_ACCESS
      L"S-1-5-32-544:0x001F0003",  // Administrators: EVENT_ALL_ACCESS
      L"S-1-1-0:0x00120000",       // Everyone: SYNCHRONIZE | READ_CONTROL
  };
  EXPECT_EQ(testing_support::AllowedEntries(descriptor), expected) << "as built";
  EXPECT_EQ(testing_support::AllowedEntries(kept), expected) << "as kept";
  EXPECT_TRUE(DestroyEventEx(&attributes, &sid, &acl, &descriptor, &event));
}

TEST(GuardEvent, DestroyReleasesTheBundleWithoutAnEventAndOnlyOnce) {
  const std::wstring base = UniqueName(L"guard");
  SECURITY_ATTRIBUTES* attributes = nullptr;
  PSID sid = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  HANDLE event = CreateEventEx(&attributes, &sid, &acl, &descriptor, base.c_str());
  ASSERT_NE(event, nullptr);
  ASSERT_NE(attributes, nullptr);
  EXPECT_EQ(attributes->lpSecurityDescriptor, descriptor);
  EXPECT_FALSE(attributes->bInheritHandle);
  ::CloseHandle(event);
  event = nullptr;

  EXPECT_TRUE(DestroyEventEx(&attributes, &sid, &acl, &descriptor, &event));
  EXPECT_EQ(attributes, nullptr);
  EXPECT_EQ(sid, nullptr);
  EXPECT_EQ(acl, nullptr);
  EXPECT_EQ(descriptor, nullptr);
  // A second destroy of the same bundle finds nothing to free.
  EXPECT_TRUE(DestroyEventEx(&attributes, &sid, &acl, &descriptor, &event));

  EXPECT_FALSE(DestroyEventEx(nullptr, &sid, &acl, &descriptor, &event));
  EXPECT_FALSE(DestroyEventEx(&attributes, &sid, &acl, &descriptor, nullptr));
  EXPECT_EQ(CreateEventEx(&attributes, &sid, &acl, nullptr, base.c_str()), nullptr);
  EXPECT_EQ(CreateEventEx(&attributes, &sid, &acl, &descriptor, nullptr), nullptr);
}

TEST(GuardEvent, OldSystemsUseTheBareNameAndThe9xFamilyNoSecurity) {
  struct Case {
    DWORD platformId;
    DWORD major;
    bool secured;
  };
  const Case cases[] = {
      {VER_PLATFORM_WIN32_WINDOWS, 4, false},  // the 9x family
      {VER_PLATFORM_WIN32_NT, 4, true},        // NT 4.0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "platform " << c.platformId << " major " << c.major);
    OsOverride os;
    os.SetVersion(c.platformId, c.major, 0);
    const std::wstring base = UniqueName(L"guard");
    SECURITY_ATTRIBUTES* attributes = nullptr;
    PSID sid = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    HANDLE event = CreateEventEx(&attributes, &sid, &acl, &descriptor, base.c_str());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(attributes != nullptr, c.secured);
    EXPECT_EQ(descriptor != nullptr, c.secured);
    EXPECT_TRUE(EventExists(base));
    EXPECT_TRUE(IsAlreadyRunning(base.c_str()));
    EXPECT_TRUE(DestroyEventEx(&attributes, &sid, &acl, &descriptor, &event));
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(attributes, nullptr);
    EXPECT_FALSE(EventExists(base));
  }
}

TEST(GuardEvent, ScopedGuardHoldsTheGuardNameUntilItGoes) {
  const std::wstring base = UniqueName(L"guard");
  {
    ScopedGuardEventNameForTest name(base.c_str());
    {
      ScopedGuardEvent guard;
      ASSERT_TRUE(guard.Create(GuardEventName()));
      EXPECT_TRUE(IsAlreadyRunning(GuardEventName()));
    }
    EXPECT_FALSE(IsAlreadyRunning(GuardEventName()));
  }
  EXPECT_STREQ(GuardEventName(), L"vexabldn_1.0");
}

// Two starts at the same moment both find no guard; the one whose creation
// finds the event already there is the second and must not go on.
TEST(GuardEvent, ScopedGuardThatFindsTheEventAlreadyCreatedIsRefusedAndHoldsNothing) {
  const std::wstring base = UniqueName(L"guard");
  ScopedGuardEventNameForTest name(base.c_str());
  EventHolder holder;
  ASSERT_TRUE(holder.Start(L"Global\\" + base));

  ScopedGuardEvent second;
  EXPECT_FALSE(second.Create(GuardEventName()));
  EXPECT_TRUE(second.heldByAnother());
  EXPECT_EQ(second.event(), nullptr);

  // Nothing of it keeps the other installation's event alive.
  ASSERT_TRUE(holder.Stop());
  EXPECT_FALSE(IsAlreadyRunning(GuardEventName()));

  // The first creation of a free name is a guard of its own.
  ScopedGuardEvent first;
  EXPECT_TRUE(first.Create(GuardEventName()));
  EXPECT_FALSE(first.heldByAnother());
  ScopedGuardEvent late;
  EXPECT_FALSE(late.Create(GuardEventName()));
  EXPECT_TRUE(late.heldByAnother());
  EXPECT_TRUE(IsAlreadyRunning(GuardEventName()));
}

// Anyone may create an event of the guard's name first. Only one owned by
// SYSTEM, the Administrators or the program's own account (under Wine the
// owner the one user's token gives) is another installation's.
TEST(SingleInstanceGuard, CountsOnlyAnEventOwnedByATrustedAccount) {
  struct Case {
    const wchar_t* suffix;
    const wchar_t* sddl;
    bool running;
  };
  const Case cases[] = {
      {L"", kInstallationsSecurity, true},
      {L"", L"O:SYD:(A;;GA;;;WD)", true},
      {L"", L"O:BAD:(A;;GA;;;WD)", true},
      {L"", L"D:(A;;0x00120000;;;WD)", true},                // a guard as this program makes it
      {L"", L"O:AND:(A;;GA;;;WD)", false},                   // ANONYMOUS LOGON
      {L"", L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)", false},  // another user
      {L"", L"O:AND:(A;;0x00100000;;;WD)", false},           // its owner cannot be read
      {L" 10.13", L"O:AND:(A;;GA;;;WD)", false},             // a known version's variant
      {L" 10.13", L"O:SYD:(A;;GA;;;WD)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("suffix '" + testing_support::Narrow(c.suffix) + "', " +
                 testing_support::Narrow(c.sddl));
    const std::wstring base = UniqueName(L"guard");
    EventHolder holder;
    ASSERT_TRUE(holder.Start(L"Global\\" + base + c.suffix, c.sddl));
    EXPECT_EQ(IsAlreadyRunning(base.c_str()), c.running);
  }
}

// A squatter's event is not another installation's: the guard goes on
// without holding anything, whether the squatter lets it open the event or
// refuses it every right; an installation's event (even one that refuses
// the full access) still stops it.
TEST(GuardEvent, ScopedGuardGoesOnPastASquattersEventAndStopsAtAnInstallations) {
  struct Case {
    const wchar_t* sddl;
    bool created;
  };
  const Case cases[] = {
      {L"O:AND:(A;;GA;;;WD)", true},
      {L"O:AND:(A;;0x00120000;;;WD)", true},
      {L"O:AND:(A;;GA;;;AN)", true},  // refuses this process everything
      {L"O:SYD:(A;;GA;;;WD)", false},
      {L"D:(A;;0x00120000;;;WD)", false},  // refuses the full access
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.sddl));
    const std::wstring base = UniqueName(L"guard");
    EventHolder holder;
    ASSERT_TRUE(holder.Start(L"Global\\" + base, c.sddl));
    ScopedGuardEvent guard;
    EXPECT_EQ(guard.Create(base.c_str()), c.created);
    EXPECT_EQ(guard.squatted(), c.created);
    EXPECT_EQ(guard.heldByAnother(), !c.created);
    EXPECT_EQ(guard.event(), nullptr);
  }
}
