// The client agent services: real services of the service stand-in, stopped,
// disabled and enabled by the code under test.
#include "process/agents/agent_service.h"

#include <gtest/gtest.h>

#include <vector>

#include "process/agents/agent_names.h"
#include "process/agents/old_agents.h"
#include "test_service.h"

using process_test::AppPathsEntry;
using process_test::TestService;

namespace {

// Versions no real agent has, for the tests that need no App Paths entry.
constexpr AgentVersion kSlowAgent = {201, 5};
constexpr AgentVersion kConfigAgent = {201, 6};
constexpr AgentVersion kAbsentAgent = {201, 7};

std::wstring ServiceName(const AgentVersion& version) {
  wchar_t name[kAgentNameSize] = {};
  FormatAgentServiceName(version, name, kAgentNameSize);
  return name;
}

// Records each pause of the stop polling and then really sleeps it, so the
// service goes on stopping meanwhile.
std::vector<DWORD> g_pauses;
void RecordingSleep(DWORD milliseconds) {
  g_pauses.push_back(milliseconds);
  ::Sleep(milliseconds);
}

class PollRecorder {
 public:
  PollRecorder() { g_pauses.clear(); }

 private:
  ScopedServicePollSleepForTest sleep_{RecordingSleep};
};

}  // namespace

TEST(AgentServiceStop, PollsASlowStopAtTheServicesOwnWaitHint) {
  struct Case {
    const wchar_t* options;
    DWORD waitHint;
    size_t minimumPauses;
  };
  // A stop of 1200 ms polled every 300 ms takes about four pauses; with a
  // wait hint of 0 the polling does not pause at all and so asks far more often.
  const Case kCases[] = {
      {L"--stop-ms 1200 --wait-hint 300", 300, 3},
      {L"--stop-ms 600 --wait-hint 0", 0, 20},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(testing_support::Narrow(test.options));
    TestService service(ServiceName(kSlowAgent), test.options);
    ASSERT_TRUE(service.created());
    ASSERT_TRUE(service.Start());
    PollRecorder recorder;
    DWORD error = 1;
    EXPECT_TRUE(StopClientAgentService(PackAgentVersion(kSlowAgent), &error));
    EXPECT_EQ(0u, error);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), service.State());
    EXPECT_GE(g_pauses.size(), test.minimumPauses);
    for (DWORD pause : g_pauses) EXPECT_EQ(test.waitHint, pause);
  }
}

TEST(AgentServiceStop, StoppedOrMissingServices) {
  TestService service(ServiceName(kSlowAgent));
  ASSERT_TRUE(service.created());
  PollRecorder recorder;
  DWORD error = 1;
  EXPECT_TRUE(StopClientAgentService(PackAgentVersion(kSlowAgent), &error)) << "never started";
  EXPECT_EQ(0u, error);
  EXPECT_TRUE(g_pauses.empty());

  EXPECT_FALSE(StopClientAgentService(PackAgentVersion(kAbsentAgent), &error));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST), error);
}

TEST(AgentServiceStartType, ChangesOnlyTheStartType) {
  TestService service(ServiceName(kConfigAgent), L"--wait-hint 5");
  ASSERT_TRUE(service.created());
  DWORD startType = 0;
  std::wstring before;
  ASSERT_TRUE(service.ReadConfig(&startType, &before));
  ASSERT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), startType);

  struct Step {
    DWORD mode;
    bool result;
    DWORD startType;
  };
  const Step kSteps[] = {
      {AGENT_SERVICE_MODE_DISABLE, true, SERVICE_DISABLED},
      {AGENT_SERVICE_MODE_AUTO_START, true, SERVICE_AUTO_START},
      {3, false, SERVICE_AUTO_START},  // no such mode: nothing changes
      {0, false, SERVICE_AUTO_START},
      {AGENT_SERVICE_MODE_DISABLE, true, SERVICE_DISABLED},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.mode);
    DWORD error = 0;
    EXPECT_EQ(step.result,
              UpdateClientAgentServiceStatus(PackAgentVersion(kConfigAgent), step.mode, &error));
    std::wstring binaryPath;
    ASSERT_TRUE(service.ReadConfig(&startType, &binaryPath));
    EXPECT_EQ(step.startType, startType);
    EXPECT_EQ(before, binaryPath);
  }
  DWORD error = 0;
  EXPECT_FALSE(UpdateClientAgentServiceStatus(PackAgentVersion(kAbsentAgent),
                                              AGENT_SERVICE_MODE_DISABLE, &error));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST), error);
}

// Current 7.60 with 7.6, 7.7 and 10.1 installed: only 7.6 is older and known.
// 7.7 is older but no known version; 10.1 is newer.
TEST(OldAgentServices, OnlyOlderKnownAgentsAreStoppedAndDisabled) {
  AppPathsEntry entry76(L"vexasrvc706.exe");
  AppPathsEntry entry77(L"vexasrvc707.exe");
  AppPathsEntry entry101(L"vexasrvc1001.exe");
  ASSERT_TRUE(entry76.created() && entry77.created() && entry101.created());
  TestService agent76(L"Client Agent 7.6", L"--stop-ms 300 --wait-hint 100");
  TestService agent77(L"Client Agent 7.7");
  TestService agent101(L"Client Agent 10.1");
  for (TestService* service : {&agent76, &agent77, &agent101}) {
    ASSERT_TRUE(service->created());
    ASSERT_TRUE(service->Start());
  }

  const AgentVersion current = {7, 60};
  DWORD error = 99;
  EXPECT_TRUE(StopOldClientAgents(&current, &error));
  EXPECT_EQ(0u, error);

  DWORD startType = 0;
  std::wstring binaryPath;
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), agent76.State());
  ASSERT_TRUE(agent76.ReadConfig(&startType, &binaryPath));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_DISABLED), startType);
  for (TestService* untouched : {&agent77, &agent101}) {
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), untouched->State());
    ASSERT_TRUE(untouched->ReadConfig(&startType, &binaryPath));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), startType);
  }
}

// An older known agent without a service does not end the walk: the next
// one is still stopped.
TEST(OldAgentServices, AFailureWithOneAgentDoesNotStopTheWalk) {
  AppPathsEntry entry70(L"vexasrvc700.exe");  // no service "Client Agent 7.0"
  AppPathsEntry entry76(L"vexasrvc706.exe");
  ASSERT_TRUE(entry70.created() && entry76.created());
  TestService agent76(L"Client Agent 7.6");
  ASSERT_TRUE(agent76.created());
  ASSERT_TRUE(agent76.Start());

  const AgentVersion current = {7, 60};
  DWORD error = 99;
  EXPECT_TRUE(StopOldClientAgents(&current, &error));
  EXPECT_EQ(0u, error);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), agent76.State());

  EXPECT_FALSE(StopOldClientAgents(nullptr, &error));
  EXPECT_EQ(static_cast<DWORD>(STOP_OLD_AGENTS_MISSING_ARGUMENT), error);
}
