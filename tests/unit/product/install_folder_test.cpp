// The installation folder beside the program folder.
#include "product/location/install_folder.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scoped_types.h"
#include "process/security/folder_access.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// True only for an existing directory; a missing path yields INVALID_FILE_ATTRIBUTES, which is
// ruled out first because it has the directory bit set.
bool IsFolder(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring ShortForm(const std::wstring& path) {
  wchar_t shortPath[MAX_PATH] = {};
  DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  // An empty result means the short form could not be had or did not fit MAX_PATH, so the test
  // stops rather than pass a long path off as short.
  return length > 0 && length < MAX_PATH ? shortPath : L"";
}

// The buffer starts as "unchanged" and a false return maps to "<failed>", so a failed call is
// never mistaken for a path.
std::wstring AlternatePath(const std::wstring& programFolder) {
  wchar_t folder[MAX_PATH] = L"unchanged";
  if (!GetAlternatePathForProgramFolder(programFolder.c_str(), folder)) return L"<failed>";
  return folder;
}

TEST(InstallFolder, ParentOfProgramFolderPlusProductFolderNameIsCreated) {
  TempFolder root;
  const std::wstring parent = root.path() + L"Corvane Suite Root\\";
  const std::wstring program = parent + L"CLAGNT Program Folder\\";
  ASSERT_TRUE(::CreateDirectoryW(parent.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(program.c_str(), nullptr));
  ASSERT_TRUE(::CopyFileW((ProgramFolder() + L"vexres.dll").c_str(),
                          (program + L"vexres.dll").c_str(), FALSE));

  // Given in the short form GetModulePath uses, returned in the long form.
  const std::wstring shortProgram = ShortForm(program);
  ASSERT_NE(L"", shortProgram);
  // The parent of the program folder, not the program folder itself, gets the product folder name,
  // with a trailing backslash.
  const std::wstring expected = parent + L"Corvane\\";
  EXPECT_EQ(expected, AlternatePath(shortProgram));
  EXPECT_TRUE(IsFolder(expected));
  EXPECT_EQ(expected, AlternatePath(program)) << "an existing folder is used as it is";

  // Without the resource module the name is the same built-in one.
  ASSERT_TRUE(::RemoveDirectoryW(expected.c_str()));
  ASSERT_TRUE(::DeleteFileW((program + L"vexres.dll").c_str()));
  // The same program folder without its trailing backslash must still resolve to the same parent.
  std::wstring noSlash = program;
  noSlash.pop_back();
  EXPECT_EQ(expected, AlternatePath(noSlash));
  EXPECT_TRUE(IsFolder(expected));
}

// Wine keeps only mode bits of a file's security on disk, so the DACL read
// back proves nothing: the DACL is taken where it reaches SetFileSecurityW.
struct Grant {
  std::string sid;
  DWORD mask;
  BYTE flags;
};

struct SecurityWrite {
  std::wstring path;
  SECURITY_INFORMATION what;
  std::vector<Grant> allowed;  // the access-allowed entries of the DACL
};

// Every SetFileSecurityW call the seam intercepts, in call order; SetUp and TearDown empty it so
// no test sees another test's writes.
std::vector<SecurityWrite> g_writes;

// Copies only the access-allowed entries of the DACL, skipping any other ACE type, and returns
// TRUE without writing, so the folder keeps the security it was created with.
BOOL WINAPI RecordSecurityWrite(LPCWSTR path, SECURITY_INFORMATION what,
                                PSECURITY_DESCRIPTOR descriptor) {
  SecurityWrite write = {path, what, {}};
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present && dacl) {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      ACCESS_ALLOWED_ACE* ace = nullptr;
      if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) ||
          ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) {
        continue;
      }
      wchar_t* text = nullptr;
      ::ConvertSidToStringSidW(&ace->SidStart, &text);
      ScopedLocalMem holder(text);
      write.allowed.push_back({Narrow(text), ace->Mask, ace->Header.AceFlags});
    }
  }
  g_writes.push_back(write);
  return TRUE;
}

class InstallFolderAccess : public ::testing::Test {
 protected:
  void SetUp() override { g_writes.clear(); }
  void TearDown() override { g_writes.clear(); }
  // As a member, the seam is in place before SetUp runs and stays for the whole test.
  ScopedSetFileSecurityForTest recorder_{RecordSecurityWrite};
};

TEST_F(InstallFolderAccess, CreatedFolderGrantsEveryoneReadAndExecuteAndAnExistingOneIsLeftAlone) {
  TempFolder root;
  const std::wstring program = root.path() + L"Program Folder\\";
  ASSERT_TRUE(::CreateDirectoryW(program.c_str(), nullptr));
  const std::wstring expected = root.path() + L"Corvane\\";

  EXPECT_EQ(expected, AlternatePath(ShortForm(program)));
  ASSERT_TRUE(IsFolder(expected));
  ASSERT_EQ(1u, g_writes.size()) << "one security write, on the folder it created";
  const SecurityWrite& write = g_writes[0];
  wchar_t written[MAX_PATH] = {};
  // The folder was requested through the short program path, so the recorded path may carry the
  // short form and is expanded to its long form before comparing.
  ASSERT_NE(0u, ::GetLongPathNameW(write.path.c_str(), written, MAX_PATH));
  EXPECT_EQ(expected, written);
  EXPECT_EQ(static_cast<SECURITY_INFORMATION>(DACL_SECURITY_INFORMATION), write.what);
  // Everyone: read and execute, for the folder itself and, inherited, for
  // what is made in it; nothing more.
  std::vector<std::pair<DWORD, BYTE>> everyone;
  for (const Grant& grant : write.allowed) {
    if (grant.sid == "S-1-1-0") everyone.push_back({grant.mask, grant.flags});
  }
  const DWORD readExecute = GENERIC_READ | GENERIC_EXECUTE;
  // The vector comparison fixes the order too: first the inherit-only entry for files made in the
  // folder, then the container-inherit entry for the folder and its subfolders.
  EXPECT_EQ(
      (std::vector<std::pair<DWORD, BYTE>>{{readExecute, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE},
                                           {readExecute, CONTAINER_INHERIT_ACE}}),
      everyone);

  g_writes.clear();
  EXPECT_EQ(expected, AlternatePath(program)) << "an existing folder is used as it is";
  EXPECT_TRUE(g_writes.empty()) << "and its security is not touched";
}

TEST(InstallFolder, ProgramFolderWithoutParentFails) {
  // A drive root, with or without its backslash, has no parent to place the folder beside.
  EXPECT_EQ(L"<failed>", AlternatePath(L"C:\\"));
  EXPECT_EQ(L"<failed>", AlternatePath(L"C:"));
  wchar_t folder[MAX_PATH];
  // A null program folder fails in both entry points.
  EXPECT_FALSE(GetAlternatePathForProgramFolder(nullptr, folder));
  EXPECT_FALSE(GetAlternatePath(nullptr));
}

}  // namespace
