// Stopping the current client agent through "vexasrvc.exe -stop" of the
// program folder (the test double under that name).
#include "process/agents/current_agent_stop.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/test_double.h"

using namespace test_double;
using testing_support::LogCapture;
using testing_support::ProgramFolder;
using testing_support::TempFolder;

// The double is set to sleep 700 ms, and the 650 ms floor below leaves slack for tick-count
// granularity while still showing that the call waited for the child to end.
TEST(CurrentAgentStop, RunsTheAgentsExecutableHiddenAndWaitsForIt) {
  TempFolder temp;
  LogCapture log(temp);
  const std::wstring agent = InstallDouble(ProgramFolder(), L"vexasrvc.exe");
  SetSleep(agent, 700);

  const ULONGLONG before = ::GetTickCount64();
  EXPECT_TRUE(StopCurrentVersionCAService());
  EXPECT_GE(::GetTickCount64() - before, 650u) << "the call waits for the child";
  std::vector<Record> starts = ReadRecords(agent);
  ASSERT_EQ(1u, starts.size());
  // Only the argument text is recorded, with its leading space; showwindow 0 is SW_HIDE.
  EXPECT_EQ(" -stop", starts[0]["commandline"]);
  EXPECT_EQ("0", starts[0]["showwindow"]);
  EXPECT_TRUE(log.Contains(L"Stopping Client Agent ("));
  ::DeleteFileW(agent.c_str());
  ::DeleteFileW((agent + L".sleep").c_str());
  ::DeleteFileW((agent + L".record").c_str());
}

TEST(CurrentAgentStop, FailsWhenNeitherLauncherFindsTheExecutable) {
  TempFolder temp;
  LogCapture log(temp);
  ::DeleteFileW((ProgramFolder() + L"vexasrvc.exe").c_str());
  // With the executable removed, both launch paths fail and each logs its own line; the doubled
  // space in the last message is the separator plus the argument's own leading space.
  EXPECT_FALSE(StopCurrentVersionCAService());
  EXPECT_TRUE(log.Contains(L"ExecFile Failed. Failed to stop Client Agent."));
  EXPECT_TRUE(log.Contains(L"PsShellExecFile Failed. Failed to exec cmd ("));
  EXPECT_TRUE(log.Contains(L"vexasrvc.exe  -stop), error : "));
}
