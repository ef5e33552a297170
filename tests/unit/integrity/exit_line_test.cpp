// A check that fails still logs its exit line, as the last line under its
// name, after the line that says why it failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "integrity/build_availability.h"
#include "integrity/build_manifest.h"
#include "integrity/disk_space.h"
#include "integrity/file_consistency.h"
#include "integrity/package_manifest.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using namespace testing_support;

TEST(ExitLineTest, FailurePathsLogTheExitLineLast) {
  TempFolder folder;
  LogCapture log(folder);
  // Never created, so every call that reads it takes its failure path.
  const std::wstring missing = folder.File(L"missing.ini");
  struct Case {
    const char* what;
    // The name under which LogCapture groups the messages this call writes.
    const wchar_t* function;
    std::function<bool()> call;  // true when the call failed as it should
    const wchar_t* failure;      // the start of the line before the exit line
    const wchar_t* exitText;
  };
  const Case cases[] = {
      {"manifest missing", L"GetBuildInfo",
       [&] {
         BuildFileInfo info = {};
         return !GetBuildInfo(FALSE, missing.c_str(), &info);
       },
       L"GetPrivateProfileString (filename) failed", L"end."},
      {"package manifest without error slot", L"GetServicePackName",
       [&] {
         PackageFileInfo info = {};
         return !GetServicePackName(missing.c_str(), L"item", &info, nullptr);
       },
       L"pdwErrorCode is NULL.", L"end."},
      {"package file missing", L"CheckFileConsistency",
       [&] {
         PackageFileInfo info = {};
         DWORD error = 0;
         // The call must also report 602 through its error slot, not only return false.
         return !CheckFileConsistency(missing.c_str(), &info, &error) && error == 602;
       },
       L"open failed (", L"end."},
      {"build file missing", L"VerifyBuildConsistency",
       [&] {
         BuildFileInfo info = {};
         return !VerifyBuildConsistency(missing.c_str(), &info);
       },
       L"open failed (", L"End."},
      {"no drive root", L"IsDiskFreeSpaceAvailable",
       [] { return !IsDiskFreeSpaceAvailable(nullptr, 1); }, L"Invalid Parameters.", L"end."},
      {"more space than any drive has", L"IsDiskFreeSpaceAvailable",
       [] { return !IsDiskFreeSpaceAvailable("C:\\", ~0ULL); }, L"Insufficient disk space.",
       L"end."},
      {"no buildinf.ini", L"IsBuildAvailable",
       [] {
         wchar_t name[MAX_PATH] = {};
         return IsBuildAvailable(name, MAX_PATH) == BUILD_NOT_AVAILABLE;
       },
       L"BUILDINF_INI not found.", L"end."},
      {"no build manifest", L"CheckRequiredFilesConsistency",
       [] {
         wchar_t name[MAX_PATH] = {};
         return !CheckRequiredFilesConsistency(1, 1, name, MAX_PATH);
       },
       L"DEFAULT_INI NOT present.", L"end."},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so lines left by an earlier case cannot be counted.
    log.Clear();
    EXPECT_TRUE(c.call()) << c.what;
    // Only the lines written under this function's name, in the order they were logged.
    std::vector<std::wstring> messages = log.Messages(c.function);
    // At least the entry line, the failure line and the exit line.
    ASSERT_GE(messages.size(), 3u) << c.what;
    // VerifyBuildConsistency writes its entry and exit with capitals.
    EXPECT_EQ(c.exitText[0] == L'E' ? L"Start." : L"start.", messages.front()) << c.what;
    EXPECT_EQ(c.exitText, messages.back()) << c.what;
    // rfind with position 0 can match only at the start, so this checks that the line before the
    // exit line begins with the failure text.
    EXPECT_EQ(0u, messages[messages.size() - 2].rfind(c.failure, 0))
        << c.what << ": " << Narrow(messages[messages.size() - 2]);
    // The exit line appears exactly once, so no failure path writes it a second time.
    EXPECT_EQ(1, std::count(messages.begin(), messages.end(), std::wstring(c.exitText))) << c.what;
  }
}
