// The test double's exit codes: one from the ".exitcodes" list per start,
// then the fixed ".exitcode" again once the list is used up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_double.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Starts the program with its quoted path as the command line, waits up to 30 s and returns its
// exit code; 0xDEAD marks a start that failed.
DWORD RunAndWait(const std::wstring& program) {
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return 0xDEAD;
  }
  ::WaitForSingleObject(process.hProcess, 30000);
  DWORD exitCode = 0xDEAD;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return exitCode;
}

TEST(TestDoubleExitCodesTest, OneCodePerStartThenTheFixedOne) {
  TempFolder folder;
  const std::wstring program = test_double::InstallDouble(folder.path(), L"REBOOTUI.EXE");
  // Codes in the list may be separated by commas, line breaks or spaces, and may be hex: "0x10" is
  // 16. After 120, 16 and 1 the list is used up, so the fourth start falls back to the fixed 9.
  WriteText(program + L".exitcodes", "120,\r\n0x10  1");
  test_double::SetExitCode(program, 9);

  std::vector<DWORD> codes;
  for (int start = 0; start < 4; ++start) codes.push_back(RunAndWait(program));

  EXPECT_EQ((std::vector<DWORD>{120, 16, 1, 9}), codes);
  // The double writes one record per start, so four starts leave four records.
  EXPECT_EQ(4u, test_double::ReadRecords(program).size());
}

}  // namespace
