// The stand-in resource library holds the English texts the program reads.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/scoped_types.h"
#include "support/test_support.h"

namespace {

// Loads the resource library from the program folder and, for each listed id, checks that
// LoadStringW finds a non-empty string equal to the listed English text.
TEST(ResourceLibrary, HoldsEveryTextTheProgramReads) {
  // Each entry pairs a string resource id with its exact text; format markers such as "%s" and the
  // "\r\n" endings must match too, since the comparison is a whole-string equality.
  const struct {
    UINT id;
    const wchar_t* text;
  } strings[] = {
      {111, L"Restarting automatically.\r\n"},
      {3002, L"Corvane"},
      {3098, L"MM/dd/yyyy"},
      {3099, L"HH:mm:ss"},
      {3100, L"1033"},
      {3121, L"1"},
      {3155, L"Network connectivity error.\r\n"},
      {3156, L"Internal network error.\r\n"},
      {3157, L"Server file not found.\r\n"},
      {3158, L"Server is down.\r\n"},
      {4001, L"Downloading %s Build.\r\n"},
      {4002, L"Downloading %s Build Successful.\r\n"},
      {4003, L"Downloading %s Build failed.\r\n"},
      {4004, L"Installation path not found.\r\n"},
      {4005, L"Calling %s Installation.\r\n"},
      {4006, L"%s Installation Result not found.\r\n"},
      {4007, L"%s Installation Successful.\r\n"},
      {4008, L"%s Installation Failed.\r\n"},
      {4009, L"UnInstalling Previous version.\r\n"},
      {4010, L"UnInstallation call successful.\r\n"},
      {4011, L"UnInstalling Previous version failed.\r\n"},
      {4012, L"Calling CVClean.\r\n"},
      {4013, L"CVClean not found.\r\n"},
      {4014, L"Reboot Required.\r\n"},
      {4015, L"Disk space not avalible.\r\n"},
      {4016, L"Unable to retrieve temp folder path.\r\n"},
      {4017, L"Unable to create temp folder with unique name.\r\n"},
      {4018, L"Unable to extract to temp folder / Insufficient disk space.\r\n"},
      {4019, L"Installation data file is corrupt.\r\n"},
      {4020, L"Reboot required. Self Protection is running.\r\n"},
      {4021, L"Setup file is corrupt.\r\n"},
  };
  const std::wstring path = testing_support::ProgramFolder() + L"vexres.dll";
  // LOAD_WITH_ALTERED_SEARCH_PATH makes the library's own dependencies resolve from the folder of
  // the full path given rather than from the test's folder.
  ScopedLibrary module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  // The last error is printed on failure, and ASSERT stops the test because every lookup would
  // fail without the module.
  ASSERT_TRUE(module.valid()) << ::GetLastError();
  for (const auto& s : strings) {
    // Tags every failure inside this iteration with the id being checked.
    SCOPED_TRACE(s.id);
    // LoadStringW cuts a text longer than MAX_PATH - 1 characters, so such a resource would fail
    // the equality below.
    wchar_t text[MAX_PATH] = {};
    // LoadStringW returns 0 when the id is absent from the library.
    EXPECT_LT(0, ::LoadStringW(module.get(), s.id, text, MAX_PATH));
    EXPECT_EQ(std::wstring(s.text), std::wstring(text));
  }
}

}  // namespace
