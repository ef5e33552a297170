/*
 * Checks that GetSystemFolder returns the system directory with a trailing backslash and that
 * GetSystemFilePath appends a file name to it. Both must refuse any buffer that cannot hold the
 * whole result, leaving an empty string behind, and GetSystemFolder must also report a nonzero
 * error when it refuses.
 */
#include "platform/system_folder.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "support/test_support.h"

using namespace testing_support;

TEST(SystemFolder, EndsInABackslashAndNamesExistingFiles) {
  wchar_t folder[MAX_PATH];
  // 0xDEAD is a sentinel, so the next check proves that success writes 0 into error.
  DWORD error = 0xDEAD;
  ASSERT_TRUE(GetSystemFolder(folder, MAX_PATH, &error));
  EXPECT_EQ(0u, error);
  ASSERT_EQ(L'\\', folder[std::wcslen(folder) - 1]);
  EXPECT_TRUE(::GetFileAttributesW(folder) & FILE_ATTRIBUTE_DIRECTORY);

  wchar_t path[MAX_PATH];
  ASSERT_TRUE(GetSystemFilePath(L"shell32.dll", path, MAX_PATH));
  EXPECT_EQ(std::wstring(folder) + L"shell32.dll", path);
  EXPECT_TRUE(FileExists(path));
}

TEST(SystemFolder, RefusesBuffersTooSmallForTheWholePath) {
  wchar_t bare[MAX_PATH];
  UINT length = ::GetSystemDirectoryW(bare, MAX_PATH);
  ASSERT_GT(length, 0u);
  // The cases below depend on GetSystemDirectoryW giving no trailing backslash, so the wrapper
  // needs length + 1 characters plus a terminator.
  ASSERT_NE(L'\\', bare[length - 1]);

  wchar_t folder[MAX_PATH];
  struct Case {
    const char* name;
    DWORD size;
  } cases[] = {
      {"folder cut", length},
      {"no room for the backslash", length + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD error = 0;
    EXPECT_FALSE(GetSystemFolder(folder, c.size, &error));
    EXPECT_NE(0u, error);
    EXPECT_STREQ(L"", folder);
  }
  DWORD error = 0;
  EXPECT_TRUE(GetSystemFolder(folder, length + 2, &error));
  // A null error pointer is refused even when the buffer is large enough.
  EXPECT_FALSE(GetSystemFolder(folder, MAX_PATH, nullptr));

  wchar_t path[MAX_PATH];
  DWORD exact = length + 1 + 11 + 1;  // folder, backslash, shell32.dll, terminator
  // One character short fails and empties path. A null file name is refused even with room to
  // spare.
  EXPECT_FALSE(GetSystemFilePath(L"shell32.dll", path, exact - 1));
  EXPECT_STREQ(L"", path);
  EXPECT_TRUE(GetSystemFilePath(L"shell32.dll", path, exact));
  EXPECT_FALSE(GetSystemFilePath(nullptr, path, MAX_PATH));
}
