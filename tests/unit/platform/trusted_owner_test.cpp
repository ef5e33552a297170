// The owner test of the named objects the program shares, and the security
// it creates them with. Wine gives an object the owner its descriptor names,
// so real events show the test; the seam hands it owners Wine cannot
// (SYSTEM as another process's, TrustedInstaller) and a failing read.
#include "platform/trusted_owner.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

using testing_support::AllowedEntries;
using testing_support::Narrow;

namespace {

// These drive ReadFromSddl. Each test sets them before judging, and g_readError must go back to
// ERROR_SUCCESS because later tests in the process share it.
const wchar_t* g_sddl = nullptr;
DWORD g_readError = ERROR_SUCCESS;

// Stands in for reading an object's security and ignores the handle. It either fails with
// g_readError or parses g_sddl into a LocalAlloc'd descriptor made by the conversion call.
DWORD ReadFromSddl(HANDLE, PSECURITY_DESCRIPTOR* descriptor) {
  if (g_readError != ERROR_SUCCESS) return g_readError;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(g_sddl, SDDL_REVISION_1, descriptor,
                                                              nullptr)) {
    // A parse failure reports the conversion's own last error.
    return ::GetLastError();
  }
  return ERROR_SUCCESS;
}

// The user SID string from this process's token, or empty if any step fails. 256 bytes holds a
// TOKEN_USER together with the largest SID.
std::wstring OwnAccount() {
  HANDLE token = nullptr;
  BYTE buffer[256] = {};
  DWORD size = 0;
  wchar_t* text = nullptr;
  std::wstring account;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) &&
      ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
    // text exists only when the conversion succeeded, so it is freed only on this path.
    account = text;
    ::LocalFree(text);
  }
  // The token can be open even when a later call in the chain failed, so it is closed outside the
  // chain.
  if (token != nullptr) ::CloseHandle(token);
  return account;
}

// An unnamed event with the descriptor of sddl.
ScopedHandle EventWith(const wchar_t* sddl) {
  // An SDDL string that does not parse gives an empty handle, which callers catch with valid().
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return ScopedHandle();
  }
  // holder frees the descriptor when EventWith returns, after CreateEventW has already applied it
  // to the event.
  ScopedLocalMem holder(descriptor);
  SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  return ScopedHandle(::CreateEventW(&attributes, TRUE, FALSE, nullptr));
}

}  // namespace

TEST(KernelObjectOwner,
     OnlySystemAdministratorsTrustedInstallerAndTheProgramsOwnAccountAreTrusted) {
  // Built at run time because this process's user SID differs between machines. Every case grants
  // Everyone all access, so only the owner varies.
  const std::wstring own = L"O:" + OwnAccount() + L"D:(A;;GA;;;WD)";
  struct Case {
    std::wstring sddl;
    OwnerVerdict verdict;
    std::wstring owner;
  };
  // Each case gives the verdict and the owner text the judgement reports. SYSTEM, Administrators,
  // the TrustedInstaller service SID and the own account are trusted. Anonymous, Everyone, Users
  // and an ordinary account are not. A descriptor without an O: part reports "no owner".
  const Case cases[] = {
      {L"O:SYD:(A;;GA;;;WD)", OwnerVerdict::kTrusted, L"S-1-5-18"},
      {L"O:BAD:(A;;GA;;;WD)", OwnerVerdict::kTrusted, L"S-1-5-32-544"},
      {L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;;GA;;;WD)",
       OwnerVerdict::kTrusted, L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"},
      {own, OwnerVerdict::kTrusted, OwnAccount()},
      {L"O:AND:(A;;GA;;;WD)", OwnerVerdict::kUntrusted, L"S-1-5-7"},
      {L"O:WDD:(A;;GA;;;WD)", OwnerVerdict::kUntrusted, L"S-1-1-0"},
      {L"O:BUD:(A;;GA;;;WD)", OwnerVerdict::kUntrusted, L"S-1-5-32-545"},
      {L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)", OwnerVerdict::kUntrusted, L"S-1-5-21-1-2-3-1001"},
      {L"D:(A;;GA;;;WD)", OwnerVerdict::kUntrusted, L"no owner"},
  };
  // The event's own security does not matter, since the seam replaces what is read. It only
  // supplies a real handle, created before the seam goes in.
  ScopedHandle event = EventWith(L"D:(A;;GA;;;WD)");
  ASSERT_TRUE(event.valid());
  ScopedKernelObjectSecurityForTest seam(ReadFromSddl);
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.sddl));
    g_sddl = c.sddl.c_str();
    std::wstring owner;
    // 12345 proves that error is set to ERROR_SUCCESS even for an untrusted verdict, because
    // distrust is not a failure.
    DWORD error = 12345;
    const wchar_t* step = nullptr;
    EXPECT_EQ(JudgeKernelObjectOwner(event.get(), &owner, &error, &step), c.verdict);
    EXPECT_EQ(owner, c.owner);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
  }
}

TEST(KernelObjectOwner, AnOwnerThatCannotBeReadIsNotTrusted) {
  ScopedHandle event = EventWith(L"D:(A;;GA;;;WD)");
  ASSERT_TRUE(event.valid());
  ScopedKernelObjectSecurityForTest seam(ReadFromSddl);
  // Set after the seam is installed and reset right after the call, so that later tests read
  // normally.
  g_readError = ERROR_ACCESS_DENIED;
  std::wstring owner;
  DWORD error = 0;
  const wchar_t* step = nullptr;
  // A failed read yields kNotChecked, not kUntrusted, along with the error and the name of the
  // step that failed.
  EXPECT_EQ(JudgeKernelObjectOwner(event.get(), &owner, &error, &step), OwnerVerdict::kNotChecked);
  g_readError = ERROR_SUCCESS;
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_STREQ(step, L"GetSecurityInfo");
}

// Without the seam: the owner the kernel keeps (under Wine, the one a
// descriptor names, else the one the token gives).
TEST(KernelObjectOwner, ReadsTheOwnerTheKernelKeeps) {
  struct Case {
    const wchar_t* sddl;
    OwnerVerdict verdict;
  };
  const Case cases[] = {
      {L"D:(A;;GA;;;WD)", OwnerVerdict::kTrusted},  // this process's own
      {L"O:SYD:(A;;GA;;;WD)", OwnerVerdict::kTrusted},
      {L"O:AND:(A;;GA;;;WD)", OwnerVerdict::kUntrusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.sddl));
    ScopedHandle event = EventWith(c.sddl);
    ASSERT_TRUE(event.valid());
    std::wstring owner;
    DWORD error = 0;
    const wchar_t* step = nullptr;
    // step is streamed so that a mismatch shows which call failed.
    EXPECT_EQ(JudgeKernelObjectOwner(event.get(), &owner, &error, &step), c.verdict) << step;
  }
}

// SYSTEM and the Administrators get adminRights, everyone else othersRights
// or no entry; nothing inherited, no owner named (the creator's is used).
TEST(SharedObjectDescriptor, GrantsTheAdministrativeAccountsAndEveryoneElseWhatIsAsked) {
  struct Case {
    DWORD adminRights;
    DWORD othersRights;
    std::vector<std::wstring> entries;
  };
  // Entries are SID:mask in the order SYSTEM, Administrators, Everyone. For example, SYNCHRONIZE |
  // READ_CONTROL is 0x00100000 | 0x00020000 = 0x00120000. Zero othersRights leaves out the
  // Everyone entry.
  const Case cases[] = {
      {EVENT_ALL_ACCESS,
       SYNCHRONIZE | READ_CONTROL,
       {L"S-1-5-18:0x001F0003", L"S-1-5-32-544:0x001F0003", L"S-1-1-0:0x00120000"}},
      {MUTEX_ALL_ACCESS,
       READ_CONTROL,
       {L"S-1-5-18:0x001F0001", L"S-1-5-32-544:0x001F0001", L"S-1-1-0:0x00020000"}},
      {EVENT_ALL_ACCESS, 0, {L"S-1-5-18:0x001F0003", L"S-1-5-32-544:0x001F0003"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.adminRights << " " << c.othersRights);
    ScopedLocalMem descriptor;
    DWORD error = 0;
    ASSERT_TRUE(BuildSharedObjectDescriptor(c.adminRights, c.othersRights, &descriptor, &error));
    EXPECT_EQ(AllowedEntries(descriptor.get()), c.entries);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
    // A protected DACL takes nothing by inheritance.
    EXPECT_NE(control & SE_DACL_PROTECTED, 0);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(::GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted));
    // No owner is named, so the creator's default owner applies.
    EXPECT_EQ(owner, nullptr);
  }
}
