// The folders the program works in as SYSTEM: the removal that never follows
// a link, the working folder only SYSTEM and Administrators may use, and the
// repair of a product folder that earlier versions opened to everyone. Wine
// makes no junctions and keeps an access list only as mode bits, so the
// seams show a folder as a link and record the DACL the program sets; the
// owner and DACL the repair judges come from SDDL.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/scoped_types.h"
#include "process/security/admin_folder.h"
#include "process/security/admin_only_access.h"
#include "process/security/folder_removal.h"
#include "process/security/product_folder_repair.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using testing_support::FileExists;
using testing_support::LogCapture;
using testing_support::Narrow;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteText;

namespace {

const wchar_t kOtherUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
const wchar_t kTrustedInstaller[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// ---- The removal ----

// The paths the seam shows as links (with their own attributes besides).
std::set<std::wstring> g_links;

DWORD AttributesShowingLinks(const wchar_t* path) {
  const DWORD attributes = ::GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && g_links.count(path) != 0) {
    return attributes | FILE_ATTRIBUTE_REPARSE_POINT;
  }
  return attributes;
}

bool FolderExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A tree to remove: CVUINST\ with a read-only file, a subfolder with a file,
// and a folder "target" beside it whose files must survive any link to it.
struct PlantedTree {
  explicit PlantedTree(const TempFolder& base)
      : root(base.path() + L"CVUINST"), target(base.path() + L"target") {
    ::CreateDirectoryW(root.c_str(), nullptr);
    ::CreateDirectoryW((root + L"\\sub").c_str(), nullptr);
    ::CreateDirectoryW(target.c_str(), nullptr);
    WriteText(root + L"\\uninst.dll", "copy");
    ::SetFileAttributesW((root + L"\\uninst.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteText(root + L"\\sub\\unsrtm.dat", "copy");
    WriteText(target + L"\\system.dat", "keep");
  }
  std::wstring root;
  std::wstring target;
};

TEST(FolderRemovalTest, RemovesTheTreeButOnlyUnlinksLinks) {
  TempFolder base;
  LogCapture log(base);
  ScopedFileAttributesForTest seam(AttributesShowingLinks);
  struct Case {
    const char* what;
    std::wstring link;        // under the root, shown as a link ("" none; "." the root)
    bool removed;             // the whole root is gone
    std::wstring keptInside;  // a file under the root that must stay ("" none)
  };
  const Case cases[] = {
      {"a plain tree, with a read-only file", L"", true, L""},
      // The "link" is a real folder with a file under Wine: removed as a link,
      // RemoveDirectory refuses a folder that is not empty, and its file
      // stays: the removal never went in.
      {"a subfolder that is a junction", L"\\sub", false, L"\\sub\\unsrtm.dat"},
      {"the folder itself is a junction", L".", false, L"\\sub\\unsrtm.dat"},
      // A file link is deleted as the link.
      {"a file that is a symbolic link", L"\\sub\\unsrtm.dat", true, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlantedTree tree(base);
    g_links.clear();
    if (c.link == L".")
      g_links.insert(tree.root);
    else if (!c.link.empty())
      g_links.insert(tree.root + c.link);
    log.Clear();
    DWORD error = ERROR_SUCCESS;
    EXPECT_EQ(c.removed, RemoveFolderTree((tree.root + L"\\").c_str(), &error));
    EXPECT_EQ(c.removed, !FolderExists(tree.root));
    EXPECT_EQ(
        c.removed ? static_cast<DWORD>(ERROR_SUCCESS) : static_cast<DWORD>(ERROR_DIR_NOT_EMPTY),
        error);
    if (!c.keptInside.empty()) {
      EXPECT_TRUE(FileExists(tree.root + c.keptInside)) << "a link is never entered";
      EXPECT_TRUE(log.Contains(L"the link is removed, not entered")) << Narrow(log.Text());
    }
    EXPECT_EQ(std::vector<unsigned char>({'k', 'e', 'e', 'p'}),
              ReadBytes(tree.target + L"\\system.dat"));
    g_links.clear();
    ::SetFileAttributesW((tree.root + L"\\uninst.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
    testing_support::RemoveTree(tree.root);
    testing_support::RemoveTree(tree.target);
  }
  DWORD error = ERROR_SUCCESS;
  EXPECT_TRUE(RemoveFolderTree((base.path() + L"absent").c_str(), &error)) << "nothing to remove";
}

// ---- What is set ----

// One entry of a DACL as text: "A OICI 0x001F01FF S-1-5-18" (type A or D,
// the flags OI CI IO ID, the mask, the SID).
std::wstring EntryText(const void* raw) {
  const ACE_HEADER* header = static_cast<const ACE_HEADER*>(raw);
  const ACCESS_ALLOWED_ACE* entry = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
  std::wstring text = header->AceType == ACCESS_ALLOWED_ACE_TYPE  ? L"A "
                      : header->AceType == ACCESS_DENIED_ACE_TYPE ? L"D "
                                                                  : L"? ";
  if (header->AceFlags & OBJECT_INHERIT_ACE) text += L"OI";
  if (header->AceFlags & CONTAINER_INHERIT_ACE) text += L"CI";
  if (header->AceFlags & INHERIT_ONLY_ACE) text += L"IO";
  if (header->AceFlags & INHERITED_ACE) text += L"ID";
  wchar_t mask[16] = {};
  _snwprintf(mask, 16, L" 0x%08lX ", entry->Mask);
  text += mask;
  wchar_t* sid = nullptr;
  if (::ConvertSidToStringSidW(const_cast<DWORD*>(&entry->SidStart), &sid)) {
    text += sid;
    ::LocalFree(sid);
  }
  return text;
}

std::vector<std::wstring> EntriesOf(PACL dacl) {
  std::vector<std::wstring> entries;
  if (dacl == nullptr) return {L"<NULL DACL>"};
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* raw = nullptr;
    if (::GetAce(dacl, index, &raw)) entries.push_back(EntryText(raw));
  }
  return entries;
}

// What the DACL seam was asked to set.
struct SetCall {
  std::wstring path;
  SECURITY_INFORMATION what;
  std::vector<std::wstring> entries;
};
std::vector<SetCall> g_setCalls;

DWORD RecordSetDacl(const wchar_t* path, SECURITY_INFORMATION what, PACL dacl) {
  g_setCalls.push_back({path, what, EntriesOf(dacl)});
  return ERROR_SUCCESS;
}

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

TEST(AdminOnlyFolderTest, MadeOrFoundTheFolderGetsAProtectedListOfSystemAndAdministrators) {
  TempFolder base;
  LogCapture log(base);
  ScopedSetNamedDaclForTest seam(RecordSetDacl);
  const std::wstring folder = base.path() + L"uninstall";
  const std::vector<std::wstring> adminsOnly = {L"A OICI 0x001F01FF S-1-5-18",
                                                L"A OICI 0x001F01FF S-1-5-32-544"};
  struct Case {
    const char* what;
    int plant;  // 0 nothing, 1 a folder with a file, 2 a file in the folder's place
  };
  const Case cases[] = {{"made", 0}, {"found", 1}, {"a file in its place", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_setCalls.clear();
    if (c.plant == 1) {
      ::CreateDirectoryW(folder.c_str(), nullptr);
      WriteText(folder + L"\\uinsmain.exe", "old");
    } else if (c.plant == 2) {
      WriteText(folder, "planted");
    }
    DWORD error = ERROR_SUCCESS;
    ASSERT_TRUE(PrepareAdminOnlyFolder((folder + L"\\").c_str(), &error)) << Narrow(log.Text());
    EXPECT_TRUE(FolderExists(folder));
    ASSERT_EQ(1u, g_setCalls.size());
    EXPECT_EQ(folder, g_setCalls[0].path);
    EXPECT_EQ(static_cast<SECURITY_INFORMATION>(DACL_SECURITY_INFORMATION |
                                                PROTECTED_DACL_SECURITY_INFORMATION),
              g_setCalls[0].what)
        << "nothing of the parent is inherited";
    EXPECT_EQ(adminsOnly, g_setCalls[0].entries);
    testing_support::RemoveTree(folder);
  }
}

// ---- The product folder's repair ----

std::vector<BYTE> g_descriptor;

DWORD HandOutDescriptor(HANDLE, PSECURITY_DESCRIPTOR* descriptor) {
  *descriptor = ::LocalAlloc(LMEM_FIXED, g_descriptor.size());
  if (*descriptor == nullptr) return ::GetLastError();
  std::memcpy(*descriptor, g_descriptor.data(), g_descriptor.size());
  return ERROR_SUCCESS;
}

std::wstring Expand(const std::wstring& pattern) {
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

std::vector<BYTE> FromSddl(const std::wstring& pattern) {
  PSECURITY_DESCRIPTOR parsed = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(Expand(pattern).c_str(),
                                                              SDDL_REVISION_1, &parsed, nullptr)) {
    return {};
  }
  ScopedLocalMem holder(parsed);
  const BYTE* bytes = static_cast<const BYTE*>(parsed);
  return std::vector<BYTE>(bytes, bytes + ::GetSecurityDescriptorLength(parsed));
}

// Owned by SYSTEM, with a NULL DACL (Wine's SDDL parser makes none).
std::vector<BYTE> SystemWithNullDacl() {
  PSID system = nullptr;
  if (!::ConvertStringSidToSidW(L"S-1-5-18", &system)) return {};
  ScopedLocalMem systemHolder(system);
  SECURITY_DESCRIPTOR absolute;
  DWORD size = 0;
  if (!::InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorOwner(&absolute, system, FALSE) ||
      !::SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE) ||
      (!::MakeSelfRelativeSD(&absolute, nullptr, &size) &&
       ::GetLastError() != ERROR_INSUFFICIENT_BUFFER)) {
    return {};
  }
  std::vector<BYTE> relative(size);
  if (!::MakeSelfRelativeSD(&absolute, relative.data(), &size)) return {};
  return relative;
}

TEST(ProductFolderRepairTest, SharedGroupsThatMayChangeTheFolderAreCutToReadAndExecute) {
  TempFolder folder;
  LogCapture log(folder);
  ScopedObjectSecurityForTest read(HandOutDescriptor);
  ScopedSetNamedDaclForTest set(RecordSetDacl);
  const std::wstring sy = L"A OICI 0x001F01FF S-1-5-18";
  const std::wstring rx = L" 0x001200A9 ";
  const SECURITY_INFORMATION kOwnList =
      DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION;
  const SECURITY_INFORMATION kProtected =
      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
  struct Case {
    const char* what;
    std::vector<BYTE> descriptor;
    bool passes;
    bool set;                        // a new DACL is set
    SECURITY_INFORMATION how;        // with what flags
    std::vector<std::wstring> dacl;  // the DACL set
  };
  const Case cases[] = {
      {"an earlier version's folder: Everyone full control",
       FromSddl(L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)"),
       true,
       true,
       kOwnList,
       {sy, L"A OICI" + rx + L"S-1-1-0"}},
      {"Users generic all, Authenticated Users modify, Administrators own it",
       FromSddl(L"O:BAD:(A;OICI;FA;;;SY)(A;OICIIO;GA;;;BU)(A;;0x1301bf;;;AU)(A;;FA;;;BA)"),
       true,
       true,
       kOwnList,
       {sy, L"A OICIIO" + rx + L"S-1-5-32-545", L"A " + rx + L"S-1-5-11",
        L"A  0x001F01FF S-1-5-32-544"}},
      {"Everyone may only delete, TrustedInstaller owns",
       FromSddl(L"O:{ti}D:(A;OICI;FA;;;SY)(A;OICI;SD;;;WD)"),
       true,
       true,
       kOwnList,
       {sy, L"A OICI" + rx + L"S-1-1-0"}},
      // Inherited entries are left to the parent; one that needs the repair
      // can only be kept out by writing all as the folder's own.
      {"Everyone write inherited from the parent",
       FromSddl(L"O:SYD:(A;OICI;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FRFW;;;WD)"),
       true,
       true,
       kProtected,
       {sy, L"A OICI 0x001F01FF S-1-5-32-544", L"A OICI" + rx + L"S-1-1-0"}},
      {"a protected list stays protected",
       FromSddl(L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;GA;;;WD)"),
       true,
       true,
       kProtected,
       {sy, L"A OICI" + rx + L"S-1-1-0"}},
      {"no access list at all",
       SystemWithNullDacl(),
       true,
       true,
       kOwnList,
       {sy, L"A OICI 0x001F01FF S-1-5-32-544", L"A OICI" + rx + L"S-1-1-0",
        L"A OICI" + rx + L"S-1-5-32-545", L"A OICI" + rx + L"S-1-5-11"}},
      {"read and execute for Everyone only: left as it is",
       FromSddl(L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FRFX;;;WD)(A;OICIID;FA;;;BA)"),
       true,
       false,
       0,
       {}},
      {"the program's own account owns it",
       FromSddl(L"O:{me}D:(A;OICI;FA;;;{me})"),
       true,
       false,
       0,
       {}},
      {"another user owns it",
       FromSddl(L"O:{other}D:(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)"),
       false,
       false,
       0,
       {}},
      {"the Users group owns it", FromSddl(L"O:BUD:(A;OICI;FA;;;SY)"), false, false, 0, {}},
      {"no owner", FromSddl(L"D:(A;OICI;FA;;;SY)"), false, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.descriptor.empty());
    g_descriptor = c.descriptor;
    g_setCalls.clear();
    log.Clear();
    DWORD error = ERROR_SUCCESS;
    EXPECT_EQ(c.passes, SecureProductFolder(folder.path().c_str(), &error)) << Narrow(log.Text());
    EXPECT_EQ(
        c.passes ? static_cast<DWORD>(ERROR_SUCCESS) : static_cast<DWORD>(ERROR_ACCESS_DENIED),
        error);
    ASSERT_EQ(c.set ? 1u : 0u, g_setCalls.size());
    if (!c.set) continue;
    std::wstring path = folder.path();
    path.pop_back();
    EXPECT_EQ(path, g_setCalls[0].path);
    EXPECT_EQ(c.how, g_setCalls[0].what);
    EXPECT_EQ(c.dacl, g_setCalls[0].entries);
    EXPECT_TRUE(log.Contains(L"read and execute")) << "the repair is logged";
  }
}

}  // namespace
