// The current client agent's service "Client Agent 10.13" (the service
// stand-in) switched between automatic and disabled, with the updater helper
// stand-in on the helper's own pipe granting and taking back the right.
#include "process/helper/current_agent_start_type.h"

#include <gtest/gtest.h>

#include <memory>

#include "helper_stand_in.h"
#include "support/log_capture.h"
#include "test_service.h"

using process_test::HelperStandIn;
using process_test::TestService;
using testing_support::LogCapture;
using testing_support::TempFolder;

namespace {

const wchar_t kCurrentAgentService[] = L"Client Agent 10.13";
const wchar_t kHelperFailed[] =
    L"SS_CU_SetServiceSecurityW CU_SERVICE_ACCESS_GRANT_CHANGE_CONFIG Failed..";

DWORD StartType(const TestService& service) {
  DWORD startType = 0;
  std::wstring binaryPath;
  return service.ReadConfig(&startType, &binaryPath) ? startType : 0;
}

size_t Count(const std::wstring& text, const std::wstring& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

// Each change lies between the grant and the take-back: the helper sees the
// old start type with the first request and the new one with the second.
TEST(CurrentAgentStartType, ChangedBetweenTheGrantAndTheTakeBack) {
  TestService service(kCurrentAgentService);
  ASSERT_TRUE(service.created());
  HelperStandIn helper(L"--requests 6 --act");
  ASSERT_TRUE(helper.ready());

  struct Step {
    DWORD operation;
    DWORD before;
    DWORD after;
  };
  const Step kSteps[] = {
      {OP_SVC_DISABLE, SERVICE_DEMAND_START, SERVICE_DISABLED},
      {OP_SVC_ENABLE, SERVICE_DISABLED, SERVICE_AUTO_START},
      {7, SERVICE_AUTO_START, SERVICE_DISABLED},  // any operation but enable disables
  };
  int request = 1;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.operation);
    EXPECT_TRUE(EnableorDisableCurrentVersionCAService(step.operation));
    EXPECT_EQ(step.after, StartType(service));
    const std::wstring grant = HelperStandIn::Request(request++);
    const std::wstring takeBack = HelperStandIn::Request(request++);
    EXPECT_EQ(kCurrentAgentService, helper.Text(grant, L"service"));
    EXPECT_EQ(3, helper.Number(grant, L"operation"));
    EXPECT_EQ(static_cast<long long>(step.before), helper.Number(grant, L"start_type"));
    EXPECT_EQ(1, helper.Number(grant, L"reply"));
    EXPECT_EQ(4, helper.Number(takeBack, L"operation"));
    EXPECT_EQ(static_cast<long long>(step.after), helper.Number(takeBack, L"start_type"));
    EXPECT_EQ(1, helper.Number(takeBack, L"reply"));
  }
  EXPECT_EQ(0u, helper.Finish());
}

// A helper that refuses or is not there is logged; the change is made anyway.
TEST(CurrentAgentStartType, ARefusingOrMissingHelperDoesNotStopTheChange) {
  TestService service(kCurrentAgentService);
  ASSERT_TRUE(service.created());
  for (const bool helperRuns : {true, false}) {
    SCOPED_TRACE(helperRuns);
    TempFolder temp;
    LogCapture log(temp);
    std::unique_ptr<HelperStandIn> helper;
    if (helperRuns) {
      helper = std::make_unique<HelperStandIn>(L"--requests 2 --refuse");
      ASSERT_TRUE(helper->ready());
    }
    EXPECT_TRUE(EnableorDisableCurrentVersionCAService(OP_SVC_DISABLE));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DISABLED), StartType(service));
    EXPECT_TRUE(EnableorDisableCurrentVersionCAService(OP_SVC_ENABLE));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_AUTO_START), StartType(service));
    EXPECT_EQ(4u, Count(log.Text(), kHelperFailed));
    EXPECT_TRUE(log.Contains(L"Client Agent Service Name is Client Agent 10.13"));
  }
}

// Without the service the call fails, and the right is still taken back.
TEST(CurrentAgentStartType, AMissingServiceFailsAndTheRightIsTakenBack) {
  TempFolder temp;
  LogCapture log(temp);
  HelperStandIn helper(L"--requests 2");
  ASSERT_TRUE(helper.ready());
  EXPECT_FALSE(EnableorDisableCurrentVersionCAService(OP_SVC_DISABLE));
  EXPECT_TRUE(log.Contains(L"OpenService Failed 1060"));
  EXPECT_EQ(3, helper.Number(HelperStandIn::Request(1), L"operation"));
  EXPECT_EQ(4, helper.Number(HelperStandIn::Request(2), L"operation"));
  EXPECT_EQ(0u, helper.Finish());
}
