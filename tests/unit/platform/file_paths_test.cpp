/*
 * Table tests for JoinPath and the three existence checks. JoinPath adds a backslash only when the
 * folder is non-empty and lacks one. It refuses, without cutting, any result whose characters plus
 * terminator exceed the capacity, leaves an empty string on failure, and may write into the
 * folder's own buffer. PathExists, FileExists and FolderExists are tried on a file, a folder with
 * and without a trailing backslash, a read-only folder, a missing path, an empty string and null.
 */
#include "platform/file_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

using namespace testing_support;

TEST(FilePathsTest, JoinAddsOneBackslashWhereTheFolderLacksIt) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* joined;
  };
  // An empty name still gets the separator ("C:\\prog" gives "C:\\prog\\"), while an empty folder
  // gives the name alone, with no leading backslash.
  const Case cases[] = {
      {L"C:\\prog", L"vexadef.ini", L"C:\\prog\\vexadef.ini"},
      {L"C:\\prog\\", L"vexadef.ini", L"C:\\prog\\vexadef.ini"},
      {L"C:\\prog\\", L"build\\vexadef.ini", L"C:\\prog\\build\\vexadef.ini"},
      {L"C:\\prog\\", L"", L"C:\\prog\\"},
      {L"C:\\prog", L"", L"C:\\prog\\"},
      {L"", L"clean.exe", L"clean.exe"},
      {L"\\\\server\\share", L"x", L"\\\\server\\share\\x"},
  };
  for (const Case& c : cases) {
    // The old text must be fully replaced, which EXPECT_STREQ checks.
    wchar_t out[MAX_PATH] = L"old text";
    EXPECT_TRUE(JoinPath(out, MAX_PATH, c.folder, c.name)) << Narrow(c.joined);
    EXPECT_STREQ(c.joined, out);
  }
  // The folder's own buffer may take the result.
  wchar_t folder[MAX_PATH] = L"C:\\prog";
  // Output and folder are the same buffer, so JoinPath must cope with the overlap; the two joins
  // chain into one path.
  EXPECT_TRUE(JoinPath(folder, MAX_PATH, folder, L"build"));
  EXPECT_TRUE(JoinPath(folder, MAX_PATH, folder, L"setup.exe"));
  EXPECT_STREQ(L"C:\\prog\\build\\setup.exe", folder);
}

TEST(FilePathsTest, JoinThatDoesNotFitIsRefusedWholeNeverCut) {
  const std::wstring folder = L"C:\\" + std::wstring(250, L'f');  // 253 characters
  struct Case {
    const char* what;
    std::wstring folder;
    std::wstring name;
    size_t capacity;
    bool fits;
  };
  // Capacity counts the terminator: 253 + 1 + 5 = 259 characters plus null fits MAX_PATH; a name
  // of 6 needs 261. "C:\\a" + "\\" + "b" is 6 characters, so it needs 7.
  const Case cases[] = {
      {"259 characters with the added backslash", folder, L"12345", MAX_PATH, true},
      {"260 characters", folder, L"123456", MAX_PATH, false},
      {"260 characters, backslash given", folder + L"\\", L"123456", MAX_PATH, false},
      {"name alone too long", L"", std::wstring(MAX_PATH, L'n'), MAX_PATH, false},
      {"small buffer", L"C:\\a", L"b", 6, false},
      {"small buffer that fits", L"C:\\a", L"b", 7, true},
  };
  for (const Case& c : cases) {
    wchar_t out[MAX_PATH + 1] = L"old text";
    EXPECT_EQ(c.fits, JoinPath(out, c.capacity, c.folder.c_str(), c.name.c_str())) << c.what;
    if (c.fits) {
      // The expected text is rebuilt with the same separator rule JoinPath is expected to follow.
      bool separator = !c.folder.empty() && c.folder.back() != L'\\';
      std::wstring expected = c.folder + (separator ? L"\\" : L"") + c.name;
      EXPECT_EQ(expected, out) << c.what;
    } else {
      EXPECT_STREQ(L"", out) << c.what;  // nothing of it is left to be used
    }
  }
  wchar_t out[MAX_PATH] = L"old text";
  // A null folder also leaves the output emptied.
  EXPECT_FALSE(JoinPath(out, MAX_PATH, nullptr, L"x"));
  EXPECT_STREQ(L"", out);
  EXPECT_FALSE(JoinPath(out, MAX_PATH, L"C:\\", nullptr));
  // A zero capacity and a null output are refused outright.
  EXPECT_FALSE(JoinPath(out, 0, L"C:\\", L"x"));
  EXPECT_FALSE(JoinPath(nullptr, MAX_PATH, L"C:\\", L"x"));
}

TEST(FilePathsTest, FilesAndFoldersAreToldApart) {
  TempFolder temp;
  const std::wstring file = temp.File(L"file.txt");
  const std::wstring folder = temp.File(L"folder");
  const std::wstring readOnlyFolder = temp.File(L"read only");
  ASSERT_TRUE(WriteText(file, "x"));
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(readOnlyFolder.c_str(), nullptr));
  // The attribute is set here and cleared again at the end of the test.
  ASSERT_TRUE(::SetFileAttributesW(readOnlyFolder.c_str(), FILE_ATTRIBUTE_READONLY));
  struct Case {
    std::wstring path;
    bool exists, isFile, isFolder;
  };
  const Case cases[] = {
      {file, true, true, false},
      {folder, true, false, true},
      {folder + L"\\", true, false, true},
      {readOnlyFolder, true, false, true},  // a folder with more attributes than that
      {temp.File(L"missing"), false, false, false},
      {L"", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.exists, PathExists(c.path.c_str())) << Narrow(c.path);
    EXPECT_EQ(c.isFile, FileExists(c.path.c_str())) << Narrow(c.path);
    EXPECT_EQ(c.isFolder, FolderExists(c.path.c_str())) << Narrow(c.path);
  }
  // Null is treated as a missing path by all three checks.
  EXPECT_FALSE(PathExists(nullptr));
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_FALSE(FolderExists(nullptr));
  ::SetFileAttributesW(readOnlyFolder.c_str(), FILE_ATTRIBUTE_NORMAL);
}
