/*
 * Tests BuildDaclWithAccess on DACLs parsed from SDDL, then the wrappers that write the grant on a
 * real folder and file. Entries flattens a built ACL into SID text, type, mask and flags, so the
 * whole entry order can be compared. The expected lists show the account's existing explicit entry
 * dropped and the new grant placed after the remaining explicit entries but before every inherited
 * one. A folder gets two new entries where a file gets one.
 */
#include "process/security/folder_access.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scoped_types.h"
#include "support/test_support.h"

using testing_support::Narrow;
using testing_support::TempFolder;

namespace {

// Comparable form of one ACE; the SID is kept as its string form so mismatches read plainly.
struct Entry {
  std::string sid;
  BYTE type;
  DWORD mask;
  BYTE flags;
  bool operator==(const Entry& other) const {
    return sid == other.sid && type == other.type && mask == other.mask && flags == other.flags;
  }
};

// Printed by gtest on a mismatch, with the mask and flags in hex.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "{" << e.sid << " type " << int(e.type) << " mask 0x" << std::hex << e.mask
             << " flags 0x" << int(e.flags) << std::dec << "}";
}

struct SidHolder {
  // If the SID string cannot be converted, sid stays null, which the test asserts before use.
  explicit SidHolder(const wchar_t* text) { ::ConvertStringSidToSidW(text, &sid); }
  ~SidHolder() { ::LocalFree(sid); }
  PSID sid = nullptr;
};

std::vector<Entry> Entries(PACL acl) {
  std::vector<Entry> entries;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    // Stops at the first entry that cannot be read, so a damaged ACL shows up as a shorter list.
    if (!::GetAce(acl, i, reinterpret_cast<void**>(&ace))) break;
    wchar_t* text = nullptr;
    ::ConvertSidToStringSidW(&ace->SidStart, &text);
    ScopedLocalMem holder(text);
    entries.push_back({Narrow(text), ace->Header.AceType, ace->Mask, ace->Header.AceFlags});
  }
  return entries;
}

// A folder's DACL as Windows leaves it: explicit entries (one of them an old
// grant to Everyone), then inherited ones.
const wchar_t kCurrentDacl[] =
    L"D:(A;;FA;;;BA)(A;;FA;;;WD)(D;;FW;;;BG)(A;OICIID;FR;;;BU)(A;OICIID;FA;;;SY)";

// The returned DACL points inside the parsed descriptor, so ownership goes to descriptor and the
// DACL is valid only while it lives; null on a parse failure.
PACL ParseDacl(const wchar_t* sddl, ScopedLocalMem* descriptor) {
  PSECURITY_DESCRIPTOR parsed = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &parsed,
                                                              nullptr)) {
    return nullptr;
  }
  descriptor->reset(parsed);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(parsed, &present, &dacl, &defaulted);
  return dacl;
}

}  // namespace

TEST(FolderAccess, NewGrantReplacesTheAccountsExplicitEntryAndPrecedesInheritedOnes) {
  const DWORD kFileAll = FILE_ALL_ACCESS;
  const DWORD kFileRead = FILE_GENERIC_READ;
  const DWORD kFileWrite = FILE_GENERIC_WRITE;
  const DWORD kGrant = kInstallFolderEveryoneAccess;
  const Entry admins = {"S-1-5-32-544", ACCESS_ALLOWED_ACE_TYPE, kFileAll, 0};
  const Entry guestsDenied = {"S-1-5-32-546", ACCESS_DENIED_ACE_TYPE, kFileWrite, 0};
  // 0x13 is OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERITED_ACE, the OICIID of the SDDL.
  const Entry usersInherited = {"S-1-5-32-545", ACCESS_ALLOWED_ACE_TYPE, kFileRead, 0x13};
  const Entry systemInherited = {"S-1-5-18", ACCESS_ALLOWED_ACE_TYPE, kFileAll, 0x13};
  // 0x09 is OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE, reaching only files inside; 0x02 is
  // CONTAINER_INHERIT_ACE alone, applying to the folder itself and passed on to subfolders.
  const Entry folderFiles = {"S-1-1-0", ACCESS_ALLOWED_ACE_TYPE, kGrant, 0x09};
  const Entry folderItself = {"S-1-1-0", ACCESS_ALLOWED_ACE_TYPE, kGrant, 0x02};
  const Entry plain = {"S-1-1-0", ACCESS_ALLOWED_ACE_TYPE, kGrant, 0};

  struct Case {
    const char* what;
    const wchar_t* current;  // null: no DACL
    bool isDirectory;
    std::vector<Entry> expected;
  };
  // In the folder case the old explicit Everyone entry (FA for WD) is gone, the Guests deny keeps
  // its place, and the two new entries sit directly before the inherited ones.
  const Case cases[] = {
      {"folder",
       kCurrentDacl,
       true,
       {admins, guestsDenied, folderFiles, folderItself, usersInherited, systemInherited}},
      {"file", kCurrentDacl, false, {admins, guestsDenied, plain, usersInherited, systemInherited}},
      {"no DACL", nullptr, true, {folderFiles, folderItself}},
      {"only inherited",
       L"D:(A;OICIID;FR;;;BU)",
       true,
       {folderFiles, folderItself, usersInherited}},
  };
  SidHolder everyone(L"S-1-1-0");
  ASSERT_NE(everyone.sid, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedLocalMem descriptor;
    PACL current = nullptr;
    if (c.current != nullptr) {
      current = ParseDacl(c.current, &descriptor);
      ASSERT_NE(current, nullptr);
    }
    ScopedHeapMem built;
    // The new ACL is handed out through built, which owns it for this iteration.
    ASSERT_TRUE(BuildDaclWithAccess(current, everyone.sid, kGrant, c.isDirectory, &built));
    PACL acl = static_cast<PACL>(built.get());
    EXPECT_TRUE(::IsValidAcl(acl));
    EXPECT_EQ(Entries(acl), c.expected);
  }
}

// Checks the mask bit by bit: no generic all, generic write, WRITE_DAC or WRITE_OWNER, but execute
// is granted.
TEST(FolderAccess, InstallFolderGrantGivesEveryoneNoWriteAccess) {
  EXPECT_EQ(kInstallFolderEveryoneAccess & (GENERIC_ALL | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER),
            0u);
  EXPECT_NE(kInstallFolderEveryoneAccess & GENERIC_EXECUTE, 0u);
}

// The write path on a real temporary folder and a file in it; a missing file and a null path must
// both fail.
TEST(FolderAccess, WritesTheGrantOnARealFolderAndFile) {
  TempFolder folder;
  ASSERT_TRUE(testing_support::WriteText(folder.File(L"file.txt"), "x"));
  EXPECT_TRUE(AddAccessRightsToCVIfNTFS(folder.path().c_str()));
  EXPECT_TRUE(
      AddAccessRights(folder.File(L"file.txt").c_str(), L"Everyone", kInstallFolderEveryoneAccess));
  EXPECT_FALSE(
      AddAccessRights(folder.File(L"missing").c_str(), L"Everyone", kInstallFolderEveryoneAccess));
  EXPECT_FALSE(AddAccessRightsToCVIfNTFS(nullptr));
}
