// The installation folder beside the program folder.
#include "product/install_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

bool IsFolder(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring ShortForm(const std::wstring& path) {
  wchar_t shortPath[MAX_PATH] = {};
  DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  return length > 0 && length < MAX_PATH ? shortPath : L"";
}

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
  const std::wstring expected = parent + L"Corvane\\";
  EXPECT_EQ(expected, AlternatePath(shortProgram));
  EXPECT_TRUE(IsFolder(expected));
  EXPECT_EQ(expected, AlternatePath(program)) << "an existing folder is used as it is";

  // Without the resource module the name is the same built-in one.
  ASSERT_TRUE(::RemoveDirectoryW(expected.c_str()));
  ASSERT_TRUE(::DeleteFileW((program + L"vexres.dll").c_str()));
  std::wstring noSlash = program;
  noSlash.pop_back();
  EXPECT_EQ(expected, AlternatePath(noSlash));
  EXPECT_TRUE(IsFolder(expected));
}

TEST(InstallFolder, ProgramFolderWithoutParentFails) {
  EXPECT_EQ(L"<failed>", AlternatePath(L"C:\\"));
  EXPECT_EQ(L"<failed>", AlternatePath(L"C:"));
  wchar_t folder[MAX_PATH];
  EXPECT_FALSE(GetAlternatePathForProgramFolder(nullptr, folder));
  EXPECT_FALSE(GetAlternatePath(nullptr));
}

}  // namespace
