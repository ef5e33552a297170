// The launchers that start programs in the program's own context, each run
// against real child processes (copies of the suite's test double).
#include <gtest/gtest.h>

#include <string>

#include "process/launch/exec_file_agent.h"
#include "process/launch/exec_file_product.h"
#include "process/launch/ps_exec_file.h"
#include "process/launch/shell_exec.h"
#include "support/log_capture.h"
#include "support/test_double.h"
#include "support/test_support.h"

using namespace test_double;
using testing_support::LogCapture;
using testing_support::Narrow;
using testing_support::TempFolder;

namespace {

// Each test gets a fresh temporary folder for its copies of the test double and a log capture
// built on that folder; log_ is constructed from folder_, so folder_ must stay declared before it,
// because members are initialized in declaration order.
class LaunchersTest : public ::testing::Test {
 protected:
  LaunchersTest() : log_(folder_) {}
  // Puts a copy of the double straight into the temporary folder under the given name and returns
  // its full path; tests that need blanks in the path call InstallDouble on a subfolder instead.
  std::wstring Install(const wchar_t* name) { return InstallDouble(folder_.path(), name); }

  TempFolder folder_;
  LogCapture log_;
};

}  // namespace

// The exit codes cover zero, a nonzero 3010 and 0xC0000005, which uses the top bit, so the whole
// 32-bit code must come back unchanged. The expected command line is the quoted path, a blank,
// then the parameters, so even empty parameters leave a trailing blank.
TEST_F(LaunchersTest, PsExecFileQuotesAPathWithBlanksAndReadsTheExitCodeBack) {
  std::wstring blanks = folder_.File(L"a folder with blanks\\");
  ASSERT_TRUE(::CreateDirectoryW(blanks.c_str(), nullptr));
  std::wstring program = InstallDouble(blanks, L"UNINST.EXE");
  std::wstring work = folder_.File(L"work");
  ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));

  struct Case {
    LPCWSTR parameters;
    BOOL show;
    DWORD exitCode;
    std::wstring commandLine;
    const char* showWindow;
  } cases[] = {
      {L"-s \"C:\\Program Files\\Product\"", FALSE, 0,
       L"\"" + program + L"\" -s \"C:\\Program Files\\Product\"", "0"},
      {L"", TRUE, 3010, L"\"" + program + L"\" ", "1"},
      {L"/silent", FALSE, 0xC0000005, L"\"" + program + L"\" /silent", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.commandLine));
    ::DeleteFileW((program + L".record").c_str());
    // The record file was deleted just before, so the one record read back belongs to this case
    // alone.
    SetExitCode(program, c.exitCode);
    // A sentinel that no case expects, so a launcher that never writes the exit code fails the
    // check.
    DWORD exitCode = 12345;
    ASSERT_TRUE(PsExecFile(program.c_str(), c.parameters, 1, c.show, work.c_str(), &exitCode));
    EXPECT_EQ(c.exitCode, exitCode);
    std::vector<Record> records = ReadRecords(program);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(Narrow(c.commandLine), records[0]["commandline"]);
    EXPECT_EQ(Narrow(program), records[0]["path"]);
    EXPECT_EQ(Narrow(work), records[0]["currentdir"]);
    // useshowwindow is expected in every case, so show FALSE still starts the child with an
    // explicit window state of 0 rather than the default.
    EXPECT_EQ("1", records[0]["useshowwindow"]);
    EXPECT_EQ(c.showWindow, records[0]["showwindow"]);
  }
}

// With no parameters, the command line only has to contain the path; the test does not fix how it
// is quoted.
TEST_F(LaunchersTest, PsExecFileWithoutParametersLetsThePathAloneNameTheProgram) {
  std::wstring blanks = folder_.File(L"a folder with blanks\\");
  ASSERT_TRUE(::CreateDirectoryW(blanks.c_str(), nullptr));
  std::wstring program = InstallDouble(blanks, L"clean.exe");
  SetExitCode(program, 4);
  DWORD exitCode = 0;
  ASSERT_TRUE(PsExecFile(program.c_str(), nullptr, 1, FALSE, nullptr, &exitCode));
  EXPECT_EQ(4u, exitCode);
  std::vector<Record> records = ReadRecords(program);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(Narrow(program), records[0]["path"]);
  EXPECT_NE(std::string::npos, records[0]["commandline"].find(Narrow(program)));
}

TEST_F(LaunchersTest, PsExecFileOnAMissingProgramFailsWithTheWin32Error) {
  DWORD exitCode = 0;
  EXPECT_FALSE(
      PsExecFile(folder_.File(L"missing.exe").c_str(), L"-x", 1, FALSE, nullptr, &exitCode));
  // When nothing starts, the exit-code slot carries the Win32 error instead, here 2 for the
  // missing file.
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), exitCode);
  EXPECT_FALSE(PsExecFile(nullptr, L"-x", 1, FALSE, nullptr, &exitCode));
}

// The child sleeps 500 ms, so the handle comes back while it still runs; the test waits on it
// itself, reads exit code 9 through it and must close it.
TEST_F(LaunchersTest, PsExecFileExHandsTheRunningProcessToTheCaller) {
  std::wstring program = Install(L"vexasrvc.exe");
  SetSleep(program, 500);
  SetExitCode(program, 9);
  HANDLE process = nullptr;
  DWORD exitCode = 0;
  ASSERT_TRUE(PsExecFileEx(program.c_str(), L"-start", 0, FALSE, nullptr, &exitCode, &process));
  ASSERT_NE(nullptr, process);
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process, 15000));
  DWORD code = 0;
  EXPECT_TRUE(::GetExitCodeProcess(process, &code));
  EXPECT_EQ(9u, code);
  ::CloseHandle(process);
}

// With parameters the child gets them as its whole command line (its first
// token reads as the program name); without, the path is the command line.
TEST_F(LaunchersTest, ProductExecFilePassesPathAndParametersApartAndLogsTheExitCode) {
  std::wstring blanks = folder_.File(L"a folder with blanks\\");
  ASSERT_TRUE(::CreateDirectoryW(blanks.c_str(), nullptr));
  std::wstring program = InstallDouble(blanks, L"ONLNSVC.EXE");
  SetExitCode(program, 7);

  // Given parameters, ExecFile makes " -remove" the child's whole command line, so records[0]
  // holds no path; records[1] shows that a quoted path followed by an argument is also accepted as
  // the path argument.
  ASSERT_TRUE(product_install::ExecFile(program.c_str(), 0, SW_HIDE, 1, L" -remove"));
  std::wstring quoted = L"\"" + program + L"\" -stop";
  ASSERT_TRUE(product_install::ExecFile(quoted.c_str(), 0, SW_HIDE, 1, nullptr));

  std::vector<Record> records = ReadRecords(program);
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(" -remove", records[0]["commandline"]);
  EXPECT_EQ(Narrow(quoted), records[1]["commandline"]);
  for (Record& record : records) {
    EXPECT_EQ(Narrow(program), record["path"]);
    EXPECT_EQ("1", record["useshowwindow"]);
    EXPECT_EQ("0", record["showwindow"]);
  }
  // The nonzero exit code 7 is logged with the ERROR tag.
  EXPECT_TRUE(log_.Contains(L"[ERROR] Process Exit code (7)"));
}

// Waiting flag 0: the exit code is read at once, so a child asleep for 3 s reports STILL_ACTIVE
// (259); the test then waits for its record and for it to end, so no child outlives the test.
TEST_F(LaunchersTest, ProductExecFileWithoutWaitingLogsStillActive) {
  std::wstring program = Install(L"clean.exe");
  SetSleep(program, 3000);
  ASSERT_TRUE(product_install::ExecFile(program.c_str(), 0, SW_HIDE, 0, L"x /silent"));
  EXPECT_TRUE(log_.Contains(L"Process Exit code (259)"));
  std::vector<Record> records = WaitForRecords(program, 1);
  ASSERT_EQ(1u, records.size());
  WaitForDouble(records[0], 0);
}

TEST_F(LaunchersTest, ProductExecFileRefusesWhatItCannotStart) {
  EXPECT_FALSE(
      product_install::ExecFile(folder_.File(L"missing.exe").c_str(), 0, SW_HIDE, 1, nullptr));
  // Error code 2 is the Win32 file-not-found error that CreateProcess returned.
  EXPECT_TRUE(log_.Contains(L"CreateProcess failed - Error Code (2)."));

  std::wstring program = Install(L"UNINST.EXE");
  // Parameters may carry a secret: one that does not fit is never logged.
  std::wstring longParameters = L"/silent " + std::wstring(600, L'p');
  // "/silent " plus 600 characters is 608, more than 512, so the call fails before starting and
  // only the length message is logged.
  EXPECT_FALSE(product_install::ExecFile(program.c_str(), 0, SW_HIDE, 1, longParameters.c_str()));
  EXPECT_FALSE(log_.Contains(L"pppppppp"));
  EXPECT_TRUE(log_.Contains(L"Parameters do not fit 512 characters."));
  std::wstring longPath = folder_.path() + std::wstring(520, L'd') + L"\\UNINST.EXE";
  EXPECT_FALSE(product_install::ExecFile(longPath.c_str(), 0, SW_HIDE, 1, nullptr));
  EXPECT_FALSE(product_install::ExecFile(nullptr, 0, SW_HIDE, 1, nullptr));
  // No record at all proves that none of the refused calls started the double.
  EXPECT_TRUE(ReadRecords(program).empty());
}

// A 1000 ms timeout against a 6 s child: the call returns after about a second (900 to 5000 ms
// allows for timer granularity and start-up) and still reports success, logging both TIMEOUT and
// Finished.
TEST_F(LaunchersTest, AgentExecFileTimeoutLeavesTheChildRunningAndSucceeds) {
  std::wstring program = Install(L"aguninst.exe");
  SetSleep(program, 6000);
  DWORD started = ::GetTickCount();
  EXPECT_TRUE(agent_management::ExecFile(program.c_str(), SW_HIDE, 1, 1000, L" -s"));
  DWORD elapsed = ::GetTickCount() - started;
  EXPECT_GE(elapsed, 900u);
  EXPECT_LT(elapsed, 5000u);
  EXPECT_TRUE(log_.Contains(L"process TIMEOUT"));
  EXPECT_TRUE(log_.Contains(L"Finished."));
  std::vector<Record> records = ReadRecords(program);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(" -s", records[0]["commandline"]);
  WaitForDouble(records[0], 0);
}

// Exit code 1603 does not make the call fail, and the 300 ms sleep stays well inside the 15 s
// timeout, so no TIMEOUT is logged.
TEST_F(LaunchersTest, AgentExecFileWaitsForTheChildAndIgnoresItsExitCode) {
  std::wstring blanks = folder_.File(L"a folder with blanks\\");
  ASSERT_TRUE(::CreateDirectoryW(blanks.c_str(), nullptr));
  std::wstring program = InstallDouble(blanks, L"aguninst.exe");
  SetExitCode(program, 1603);
  SetSleep(program, 300);
  EXPECT_TRUE(agent_management::ExecFile(program.c_str(), SW_HIDE, 1, 15000, nullptr));
  EXPECT_FALSE(log_.Contains(L"process TIMEOUT"));
  std::vector<Record> records = ReadRecords(program);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(Narrow(program), records[0]["path"]);
  EXPECT_EQ("0", records[0]["showwindow"]);
}

TEST_F(LaunchersTest, AgentExecFileRefusesWhatItCannotStart) {
  EXPECT_FALSE(agent_management::ExecFile(nullptr, SW_HIDE, 1, 1000, nullptr));
  EXPECT_TRUE(log_.Contains(L"NULL Parameters received"));
  EXPECT_FALSE(
      agent_management::ExecFile(folder_.File(L"missing.exe").c_str(), SW_HIDE, 1, 1000, nullptr));
  EXPECT_TRUE(log_.Contains(L"CreateProcess Failed with error code(2)"));

  // Too long for the 260-character buffers: refused, never cut and started.
  std::wstring program = Install(L"UNINST.EXE");
  // " -s " plus 300 characters is 304, and the long path is over 270, both past the 260-character
  // buffers.
  std::wstring longParameters = L" -s " + std::wstring(300, L'p');
  EXPECT_FALSE(
      agent_management::ExecFile(program.c_str(), SW_HIDE, 1, 1000, longParameters.c_str()));
  std::wstring longPath = folder_.path() + std::wstring(270, L'd') + L"\\UNINST.EXE";
  EXPECT_FALSE(agent_management::ExecFile(longPath.c_str(), SW_HIDE, 1, 1000, nullptr));
  EXPECT_TRUE(log_.Contains(L"StringCchCopy() Failed."));
  EXPECT_TRUE(ReadRecords(program).empty());
}

// Through the shell the command line is built by the system, so only the parameters are checked as
// a substring; a window shown as 1 follows from TRUE.
TEST_F(LaunchersTest, PsShellExecFileStartsThroughTheShellAndReadsTheExitCode) {
  std::wstring blanks = folder_.File(L"a folder with blanks\\");
  ASSERT_TRUE(::CreateDirectoryW(blanks.c_str(), nullptr));
  std::wstring program = InstallDouble(blanks, L"setup.exe");
  SetExitCode(program, 550);
  DWORD exitCode = 0;
  ASSERT_TRUE(
      PsShellExecFile(program.c_str(), nullptr, L"/silent -x", 1, TRUE, blanks.c_str(), &exitCode));
  EXPECT_EQ(550u, exitCode);
  std::vector<Record> records = ReadRecords(program);
  ASSERT_EQ(1u, records.size());
  EXPECT_NE(std::string::npos, records[0]["commandline"].find("/silent -x"));
  EXPECT_EQ("1", records[0]["showwindow"]);

  // A null path and a missing file each fail.
  EXPECT_FALSE(PsShellExecFile(nullptr, nullptr, nullptr, 1, FALSE, nullptr, &exitCode));
  EXPECT_FALSE(PsShellExecFile(folder_.File(L"missing.exe").c_str(), nullptr, nullptr, 1, FALSE,
                               nullptr, &exitCode));
}

// The first call waits and gets the real code 5; the second does not wait, and with a 3 s sleep
// reads 259 at once, so both logged lines show the value that was read.
TEST_F(LaunchersTest, MyShellExecAlwaysReadsTheExitCode) {
  std::wstring program = Install(L"shutdown_double.exe");
  SetExitCode(program, 5);
  DWORD exitCode = 0;
  ASSERT_TRUE(MyShellExec(program.c_str(), L"open", L"/r /t 0", SW_HIDE, 1, &exitCode));
  EXPECT_EQ(5u, exitCode);
  EXPECT_TRUE(log_.Contains(L"GetExitCodeProcess returns (5)"));

  SetSleep(program, 3000);
  ASSERT_TRUE(MyShellExec(program.c_str(), L"open", L"/r /t 0", SW_HIDE, 0, &exitCode));
  EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), exitCode);
  EXPECT_TRUE(log_.Contains(L"GetExitCodeProcess returns (259)"));

  // Two starts give two records; WaitForRecords waits for the second, still-sleeping child to
  // write its own.
  std::vector<Record> records = WaitForRecords(program, 2);
  ASSERT_EQ(2u, records.size());
  EXPECT_NE(std::string::npos, records[0]["commandline"].find("/r /t 0"));
  EXPECT_EQ("0", records[0]["showwindow"]);
  WaitForDouble(records[1], 0);
}

TEST_F(LaunchersTest, MyShellExecRefusesMissingArgumentsAndFiles) {
  DWORD exitCode = 0;
  // A null verb or a null exit-code pointer is refused before anything starts and logged as
  // invalid arguments.
  EXPECT_FALSE(MyShellExec(L"x.exe", nullptr, L"", SW_HIDE, 1, &exitCode));
  EXPECT_FALSE(MyShellExec(L"x.exe", L"open", L"", SW_HIDE, 1, nullptr));
  EXPECT_TRUE(log_.Contains(L"Invalid arguments."));
  EXPECT_FALSE(
      MyShellExec(folder_.File(L"missing.exe").c_str(), L"open", L"", SW_HIDE, 1, &exitCode));
  EXPECT_TRUE(log_.Contains(L"ShellExecuteEx() failed Error("));
}
