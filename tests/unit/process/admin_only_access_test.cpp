// The test before the program uses what it finds in a folder others might
// reach: the owner must be a trusted account (SYSTEM, Administrators,
// TrustedInstaller, the program's own account) and the DACL may let no one
// else change the object. Wine derives a file's owner and DACL from its Unix
// owner and mode bits, so the table hands the check descriptors written in
// SDDL through its seam; the real files show the reading and the hold.
#include "process/security/admin_only_access.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/scoped_types.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using testing_support::LogCapture;
using testing_support::Narrow;
using testing_support::TempFolder;
using testing_support::WriteText;

namespace {

const wchar_t kTrustedInstaller[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
const wchar_t kOtherUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

// The account this test program runs as (under Wine every process runs as
// one user), read from its token.
std::wstring OwnAccount() {
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.address())) return L"";
  BYTE buffer[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)] = {};
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return L"";
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
    return L"";
  }
  ScopedLocalMem holder(text);
  return text;
}

// The pattern with {me} for the own account, {ti} for TrustedInstaller and
// {other} for another user.
std::wstring Sddl(const std::wstring& pattern) {
  const std::pair<std::wstring, std::wstring> names[] = {
      {L"{me}", OwnAccount()}, {L"{ti}", kTrustedInstaller}, {L"{other}", kOtherUser}};
  std::wstring text = pattern;
  for (const auto& name : names) {
    for (size_t at = text.find(name.first); at != std::wstring::npos; at = text.find(name.first)) {
      text.replace(at, name.first.size(), name.second);
    }
  }
  return text;
}

// A self-relative descriptor from SDDL (empty when it does not parse).
std::vector<BYTE> FromSddl(const std::wstring& pattern) {
  PSECURITY_DESCRIPTOR parsed = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(Sddl(pattern).c_str(),
                                                              SDDL_REVISION_1, &parsed, nullptr)) {
    return {};
  }
  ScopedLocalMem holder(parsed);
  const BYTE* bytes = static_cast<const BYTE*>(parsed);
  return std::vector<BYTE>(bytes, bytes + ::GetSecurityDescriptorLength(parsed));
}

// A self-relative descriptor owned by SYSTEM with dacl (null: a NULL DACL,
// which Wine's SDDL parser does not make of "D:NO_ACCESS_CONTROL").
std::vector<BYTE> OwnedBySystem(PACL dacl) {
  PSID system = nullptr;
  if (!::ConvertStringSidToSidW(L"S-1-5-18", &system)) return {};
  ScopedLocalMem systemHolder(system);
  SECURITY_DESCRIPTOR absolute;
  DWORD size = 0;
  if (!::InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorOwner(&absolute, system, FALSE) ||
      !::SetSecurityDescriptorDacl(&absolute, TRUE, dacl, FALSE) ||
      (!::MakeSelfRelativeSD(&absolute, nullptr, &size) &&
       ::GetLastError() != ERROR_INSUFFICIENT_BUFFER)) {
    return {};
  }
  std::vector<BYTE> relative(size);
  if (!::MakeSelfRelativeSD(&absolute, relative.data(), &size)) return {};
  return relative;
}

// A DACL of one object entry (ACCESS_ALLOWED_OBJECT_ACE with an object type,
// the SID after it) granting mask to sid. Wine's SDDL parser and its
// AddAccessAllowedObjectAce make no such entry, so it is laid out here.
std::vector<BYTE> ObjectEntryAcl(DWORD mask, const wchar_t* sidText) {
  PSID sid = nullptr;
  if (!::ConvertStringSidToSidW(sidText, &sid)) return {};
  ScopedLocalMem sidHolder(sid);
  const size_t sidOffset = offsetof(ACCESS_ALLOWED_OBJECT_ACE, InheritedObjectType);
  std::vector<BYTE> entry(sidOffset + ::GetLengthSid(sid));
  ACCESS_ALLOWED_OBJECT_ACE* ace = reinterpret_cast<ACCESS_ALLOWED_OBJECT_ACE*>(entry.data());
  ace->Header.AceType = ACCESS_ALLOWED_OBJECT_ACE_TYPE;
  ace->Header.AceSize = static_cast<WORD>(entry.size());
  ace->Mask = mask;
  ace->Flags = ACE_OBJECT_TYPE_PRESENT;
  ace->ObjectType = {0xbf967aba, 0x0de6, 0x11d0, {0xa2, 0x85, 0x00, 0xaa, 0x00, 0x30, 0x49, 0xe2}};
  ::CopySid(::GetLengthSid(sid), entry.data() + sidOffset, sid);
  std::vector<BYTE> acl(sizeof(ACL) + entry.size());
  PACL header = reinterpret_cast<PACL>(acl.data());
  if (!::InitializeAcl(header, static_cast<DWORD>(acl.size()), ACL_REVISION_DS) ||
      !::AddAce(header, ACL_REVISION_DS, MAXDWORD, entry.data(),
                static_cast<DWORD>(entry.size()))) {
    return {};
  }
  return acl;
}

// What the seam hands the check instead of the object's own security.
std::vector<BYTE> g_descriptor;

DWORD HandOutDescriptor(HANDLE, PSECURITY_DESCRIPTOR* descriptor) {
  *descriptor = ::LocalAlloc(LMEM_FIXED, g_descriptor.size());
  if (*descriptor == nullptr) return ::GetLastError();
  std::memcpy(*descriptor, g_descriptor.data(), g_descriptor.size());
  return ERROR_SUCCESS;
}

// Opens path for writing as another program would; the error, or 0.
DWORD OpenForWriting(const std::wstring& path) {
  ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file ? ERROR_SUCCESS : ::GetLastError();
}

}  // namespace

TEST(AdminOnlyAccessTest, TrustedOwnerAndNoChangeRightForOthersPass) {
  TempFolder folder;
  const std::wstring file = folder.File(L"build.exe");
  ASSERT_TRUE(WriteText(file, "setup"));
  ASSERT_FALSE(OwnAccount().empty());
  LogCapture log(folder);
  ScopedObjectSecurityForTest seam(HandOutDescriptor);
  std::vector<BYTE> objectEntryForSystem = ObjectEntryAcl(GENERIC_ALL, L"S-1-5-18");
  std::vector<BYTE> objectEntryReadForEveryone = ObjectEntryAcl(GENERIC_READ, L"S-1-1-0");
  ASSERT_FALSE(objectEntryForSystem.empty());
  ASSERT_FALSE(objectEntryReadForEveryone.empty());

  constexpr AdminOnlyVerdict kPass = AdminOnlyVerdict::kAdminOnly;
  constexpr AdminOnlyVerdict kOwner = AdminOnlyVerdict::kUntrustedOwner;
  constexpr AdminOnlyVerdict kNoDacl = AdminOnlyVerdict::kNoDacl;
  constexpr AdminOnlyVerdict kWritable = AdminOnlyVerdict::kWritableByOthers;
  const std::wstring admins = L"(A;;FA;;;SY)(A;;FA;;;BA)";
  const wchar_t* const users = L"S-1-5-32-545";
  struct Case {
    const char* what;
    bool onFolder;  // judged on the folder (else on the file)
    std::vector<BYTE> descriptor;
    AdminOnlyVerdict expected;
    const wchar_t* named;  // what the refusal names (owner or SID of the entry), or null
  };
  const Case cases[] = {
      // Owners.
      {"SYSTEM owns, Everyone reads", false, FromSddl(L"O:SYD:" + admins + L"(A;;FRFX;;;WD)"),
       kPass, nullptr},
      {"Administrators own", true, FromSddl(L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;GRGX;;;BU)"), kPass,
       nullptr},
      {"TrustedInstaller owns", false, FromSddl(L"O:{ti}D:(A;;FA;;;{ti})(A;;GRGX;;;SY)"), kPass,
       nullptr},
      {"the program's account owns", false, FromSddl(L"O:{me}D:(A;;FA;;;{me})"), kPass, nullptr},
      {"another user owns", false, FromSddl(L"O:{other}D:(A;;FA;;;SY)"), kOwner, kOtherUser},
      {"the Users group owns", true, FromSddl(L"O:BUD:(A;;FA;;;SY)"), kOwner, users},
      {"no owner", false, FromSddl(L"D:(A;;FA;;;SY)"), kOwner, nullptr},
      // Grants to others.
      {"Everyone may write", false, FromSddl(L"O:SYD:(A;;FRFW;;;WD)"), kWritable, L"S-1-1-0"},
      {"Everyone, everything (generic)", true, FromSddl(L"O:SYD:(A;;GA;;;WD)"), kWritable,
       L"S-1-1-0"},
      {"Users may modify", true, FromSddl(L"O:SYD:(A;;0x1301bf;;;BU)"), kWritable, users},
      {"Users generic write", false, FromSddl(L"O:SYD:(A;;GW;;;BU)"), kWritable, users},
      {"Authenticated Users may delete", false, FromSddl(L"O:SYD:(A;;SD;;;AU)"), kWritable,
       L"S-1-5-11"},
      {"Interactive may append", false, FromSddl(L"O:SYD:(A;;0x4;;;IU)"), kWritable, L"S-1-5-4"},
      {"Users may write attributes", false, FromSddl(L"O:SYD:(A;;0x100;;;BU)"), kWritable, users},
      {"Users may write the DACL", false, FromSddl(L"O:SYD:(A;;WD;;;BU)"), kWritable, users},
      {"Users may take ownership", false, FromSddl(L"O:SYD:(A;;WO;;;BU)"), kWritable, users},
      {"Users may delete the folder's files", true, FromSddl(L"O:SYD:(A;;0x40;;;BU)"), kWritable,
       users},
      {"CREATOR OWNER on the object itself", true, FromSddl(L"O:SYD:(A;;FA;;;CO)"), kWritable,
       L"S-1-3-0"},
      {"the user a CREATOR OWNER entry became", false,
       FromSddl(L"O:SYD:" + admins + L"(A;ID;FA;;;{other})"), kWritable, kOtherUser},
      {"an inherited grant to Users", false, FromSddl(L"O:SYD:(A;ID;FA;;;SY)(A;ID;0x1301bf;;;BU)"),
       kWritable, users},
      // An entry of a kind whose SID is not read here counts as one for
      // another account once it grants a change, even when it names SYSTEM.
      {"an object entry granting everything", false,
       OwnedBySystem(reinterpret_cast<PACL>(objectEntryForSystem.data())), kWritable, L"type 5"},
      {"an object entry granting reading", false,
       OwnedBySystem(reinterpret_cast<PACL>(objectEntryReadForEveryone.data())), kPass, nullptr},
      // DACLs without entries, entries that grant nothing on the object.
      {"NULL DACL", false, OwnedBySystem(nullptr), kNoDacl, nullptr},
      {"no DACL", true, FromSddl(L"O:SY"), kNoDacl, nullptr},
      {"empty DACL", false, FromSddl(L"O:SYD:"), kPass, nullptr},
      {"CREATOR OWNER for what is created inside", true,
       FromSddl(L"O:SYD:" + admins + L"(A;OICIIO;GA;;;CO)"), kPass, nullptr},
      {"Users full control of what is created inside", true,
       FromSddl(L"O:SYD:" + admins + L"(A;OICIIO;FA;;;BU)"), kPass, nullptr},
      {"Everyone denied writing", false, FromSddl(L"O:SYD:(D;;FW;;;WD)" + admins), kPass, nullptr},
      {"a grant behind a deny still counts", false, FromSddl(L"O:SYD:(D;;FW;;;BU)(A;;FA;;;BU)"),
       kWritable, users},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.descriptor.empty());
    g_descriptor = c.descriptor;
    log.Clear();

    const std::wstring path = c.onFolder ? folder.path() : file;
    ScopedHandle held;
    AdminOnlyVerdict verdict = AdminOnlyVerdict::kNotChecked;
    DWORD error = ERROR_SUCCESS;
    const bool passed = CheckAdminOnlyAccess(path.c_str(), &held, &verdict, &error);
    EXPECT_EQ(verdict, c.expected);
    EXPECT_EQ(passed, c.expected == kPass);
    EXPECT_EQ(held.valid(), passed);
    EXPECT_EQ(error, passed ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_ACCESS_DENIED));
    if (!passed) {
      EXPECT_TRUE(log.Contains(L"(" + path + L") is refused: " + AdminOnlyVerdictText(verdict)))
          << Narrow(log.Text());
    }
    if (c.named != nullptr) {
      EXPECT_TRUE(log.Contains(c.named)) << Narrow(log.Text());
    }
  }
}

// Without the seam: a file this program made is owned by its own account
// and only it and SYSTEM may change it; once its DACL lets Everyone write
// (Wine keeps that as the file's mode bits) it is refused. While the check
// holds the file no one can open it for writing; after a refusal nothing
// holds it. A path that does not exist is not checked.
TEST(AdminOnlyAccessTest, RealFileIsReadHeldAndRefusedOnceEveryoneMayWrite) {
  TempFolder folder;
  const std::wstring file = folder.File(L"vexadef.ini");
  ASSERT_TRUE(WriteText(file, "[CVAV32]\r\n"));

  ScopedHandle held;
  AdminOnlyVerdict verdict = AdminOnlyVerdict::kNotChecked;
  DWORD error = ERROR_SUCCESS;
  ASSERT_TRUE(CheckAdminOnlyAccess(file.c_str(), &held, &verdict, &error));
  EXPECT_EQ(verdict, AdminOnlyVerdict::kAdminOnly);
  EXPECT_EQ(OpenForWriting(file), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  held.reset();
  EXPECT_EQ(OpenForWriting(file), static_cast<DWORD>(ERROR_SUCCESS));

  ASSERT_TRUE(CheckAdminOnlyAccess(folder.path().c_str(), nullptr, &verdict, &error))
      << "the test's own folder";

  PSECURITY_DESCRIPTOR everyoneWrites = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      Sddl(L"D:(A;;FA;;;SY)(A;;FA;;;{me})(A;;FA;;;WD)").c_str(), SDDL_REVISION_1, &everyoneWrites,
      nullptr));
  ScopedLocalMem descriptor(everyoneWrites);
  ASSERT_TRUE(::SetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, everyoneWrites));
  EXPECT_FALSE(CheckAdminOnlyAccess(file.c_str(), &held, &verdict, &error));
  EXPECT_EQ(verdict, AdminOnlyVerdict::kWritableByOthers);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(held.valid());
  EXPECT_EQ(OpenForWriting(file), static_cast<DWORD>(ERROR_SUCCESS));

  EXPECT_FALSE(CheckAdminOnlyAccess(folder.File(L"absent.exe").c_str(), &held, &verdict, &error));
  EXPECT_EQ(verdict, AdminOnlyVerdict::kNotChecked);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
