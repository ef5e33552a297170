// A refused call still logs its exit line, in the wording of its module, as
// the last line under its name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "process/agents/app_path_lookup.h"
#include "process/agents/old_agents.h"
#include "process/launch/process_id_lookup.h"
#include "process/security/create_path.h"
#include "run/report/pending_action.h"
#include "run/report/result_ini.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using namespace testing_support;

// Each case calls a function with arguments it refuses and checks that its log lines under its own
// name are exactly entry, reason, exit, in that order. The wording differs by module, e.g.
// "start."/"end." against "Entry."/"Exit." or "Started."/"Finished.".
TEST(ExitLineTest, RefusalsLogTheExitLineOfTheirModuleLast) {
  TempFolder folder;
  LogCapture log(folder);
  struct Case {
    const wchar_t* function;
    std::function<bool()> refused;
    const wchar_t* reason;
    const wchar_t* entry;
    const wchar_t* exit;
  };
  const Case cases[] = {
      {L"CreatePath", [] { return !CreatePath(nullptr); }, L"Invalid Parameters.", L"start.",
       L"end."},
      {L"GetRegAppPath", [] { return !GetRegAppPath(nullptr, nullptr, 0, 0); },
       L"Invalid arguments.", L"Entry.", L"Exit."},
      {L"StopOldClientAgents", [] { return !StopOldClientAgents(nullptr, nullptr); },
       L"Invalid arguments.", L"Started.", L"Finished."},
      {L"LP_GetProcesssID",
       [] {
         // A valid id pointer is given so that the null error pointer is the only argument
         // refused.
         DWORD id = 0;
         return !LP_GetProcesssID(L"x.exe", &id, nullptr);
       },
       L"pdwError is NULL.", L"start.", L"end."},
      {L"SetPendingAction", [] { return !SetPendingAction(1, nullptr, 0); }, L"Invalid input",
       L"Start", L"SetPendingAction : End"},
      {L"WriteInstallResultInIni",
       [] { return !WriteInstallResultInIni(nullptr, L"k", L"x.ini", nullptr); },
       L"Invalid parameter.", L"Start", L"End"},
  };
  for (const Case& c : cases) {
    // Clearing before each call keeps earlier cases' lines out of Messages.
    log.Clear();
    EXPECT_TRUE(c.refused()) << Narrow(c.function);
    const std::vector<std::wstring> expected = {c.entry, c.reason, c.exit};
    EXPECT_EQ(expected, log.Messages(c.function)) << Narrow(c.function);
  }
}
