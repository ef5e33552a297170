/*
 * Tests CreatePath on fresh temporary folders. It must build every missing level of a nested path,
 * with or without a trailing backslash, and succeed again once the path exists. It must refuse a
 * path under a file, one of MAX_PATH or more characters, and null.
 */
#include "process/security/create_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

using testing_support::TempFolder;

namespace {

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

TEST(CreatePath, CreatesEveryMissingFolder) {
  const wchar_t* tails[] = {L"a\\b\\c", L"a\\b\\c\\", L"one"};
  for (const wchar_t* tail : tails) {
    TempFolder folder;
    // The tail is appended directly, so this relies on folder.path() ending in a separator.
    const std::wstring path = folder.path() + tail;
    EXPECT_TRUE(CreatePath(path.c_str())) << testing_support::Narrow(tail);
    EXPECT_TRUE(IsFolder(path)) << testing_support::Narrow(tail);
    EXPECT_TRUE(CreatePath(path.c_str())) << "exists already";
  }
}

TEST(CreatePath, FailsWhereAFolderCannotBeMade) {
  TempFolder folder;
  ASSERT_TRUE(testing_support::WriteText(folder.File(L"file"), "x"));
  EXPECT_FALSE(CreatePath(folder.File(L"file\\sub").c_str()));
  EXPECT_FALSE(IsFolder(folder.File(L"file\\sub")));

  // Refused whole: no folder of a cut path is made.
  std::wstring tooLong = folder.path();
  while (tooLong.size() < MAX_PATH) tooLong += L"d\\";
  EXPECT_FALSE(CreatePath(tooLong.c_str()));
  EXPECT_FALSE(IsFolder(folder.File(L"d")));
  EXPECT_FALSE(CreatePath(nullptr));
}
