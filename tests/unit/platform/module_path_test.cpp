// The program folder as every part of the program names it: the folder of
// the program's own file in its short (8.3) form, with a final backslash.
#include "platform/module_path.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "support/test_support.h"

using testing_support::Narrow;

namespace {

std::wstring ShortForm(const std::wstring& path) {
  wchar_t shortPath[MAX_PATH] = {};
  DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  return length > 0 && length < MAX_PATH ? shortPath : L"";
}

// True when every part of path after the drive is a name of at most eight
// characters with an extension of at most three, and no blank.
bool IsShortForm(const std::wstring& path) {
  size_t start = path.find(L'\\');
  while (start != std::wstring::npos && start + 1 < path.size()) {
    size_t end = path.find(L'\\', start + 1);
    const std::wstring part =
        path.substr(start + 1, (end == std::wstring::npos ? path.size() : end) - start - 1);
    const size_t dot = part.find(L'.');
    const std::wstring name = part.substr(0, dot);
    const std::wstring extension = dot == std::wstring::npos ? L"" : part.substr(dot + 1);
    if (name.empty() || name.size() > 8 || extension.size() > 3 ||
        extension.find(L'.') != std::wstring::npos || part.find(L' ') != std::wstring::npos) {
      return false;
    }
    start = end;
  }
  return true;
}

TEST(ModulePathTest, ProgramFolderIsTheShortFormOfTheProgramsOwnFolder) {
  // The test program runs from a folder whose long name is no 8.3 name
  // ("vexatest.XXXXXX"), so the two forms differ.
  const std::wstring longFolder = testing_support::ProgramFolder();
  ASSERT_FALSE(IsShortForm(longFolder)) << Narrow(longFolder);

  wchar_t folder[MAX_PATH] = L"old text";
  ASSERT_TRUE(GetModulePath(folder));
  EXPECT_EQ(Narrow(ShortForm(longFolder)), Narrow(folder));
  EXPECT_TRUE(IsShortForm(folder)) << Narrow(folder);
  ASSERT_GT(std::wcslen(folder), 0u);
  EXPECT_EQ(L'\\', folder[std::wcslen(folder) - 1]);
  wchar_t longForm[MAX_PATH] = {};
  ASSERT_NE(0u, ::GetLongPathNameW(folder, longForm, MAX_PATH));
  EXPECT_EQ(Narrow(longFolder), Narrow(longForm)) << "the same folder";

  wchar_t config[MAX_PATH] = {};
  ASSERT_TRUE(GetConfigFolderPath(config));
  EXPECT_EQ(Narrow(folder) + "config\\", Narrow(config));
  EXPECT_FALSE(GetModulePath(nullptr));
}

}  // namespace
