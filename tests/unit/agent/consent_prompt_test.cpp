// The upgrade consent: whole prompt sequences (consent, snoozes, unknown
// answers, the latest upgrade time) on a clock of the test's own, so that
// hours of snoozes take milliseconds. The prompt and the progress window are
// the suite's test double, started through the real user-session launcher
// in the test's own session and answering with one exit code per start.
#include "agent/consent/consent_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consent_test_support.h"
#include "support/log_capture.h"
#include "unit/process/test_service.h"
#include "unit/reboot/reboot_test_support.h"

using namespace consent_test;
using test_double::SetExitCodes;
using testing_support::LogCapture;
using testing_support::TempFolder;

namespace {

// 10:00:10; the flow counts it as 10:00:00.
constexpr DWORD kStart = kTenOClock + 10;
constexpr DWORD kMinute = 60000;

class ConsentPromptTest : public ::testing::Test {
 protected:
  ConsentPromptTest() : log_(folder_), prompt_(L"REBOOTUI.EXE"), progress_(L"PROGRESSBAR.EXE") {}

  // Runs the flow; the prompt answers with answers, one per start. The log
  // holds this run only. A progress window the flow started (without a
  // wait) has ended on return, so that no copy still runs when its file is
  // replaced or deleted.
  bool Run(const std::vector<DWORD>& answers, BYTE consentGiven = 0) {
    prompt_.Forget();
    progress_.Forget();
    ::DeleteFileW(folder_.File(L"capture.log").c_str());
    SetExitCodes(prompt_.path(), answers);
    goAhead_ = 0xCC;
    const bool result = LaunchConsentPromt(&goAhead_, consentGiven);
    progressShown_ =
        log_.Contains(L"Progressbar path") && !log_.Contains(L"CreateProcess(Progressbar) Failed");
    if (progressShown_) {
      std::vector<test_double::Record> records = test_double::WaitForRecords(progress_.path(), 1);
      EXPECT_EQ(1u, records.size()) << "progress window records";
      for (const test_double::Record& record : records) test_double::WaitForDouble(record);
    }
    return result;
  }

  TempFolder folder_;
  LogCapture log_;
  UpgradeProductKey product_;
  SnoozeSetting snooze_;
  AbsentInstallerService installer_;
  reboot_test::ActiveConsoleSession session_;
  ProgramDouble prompt_;
  ProgramDouble progress_;
  BYTE goAhead_ = 0;
  bool progressShown_ = false;  // by the last run
};

// Each answer sequence: what the flow decides, how often it asks, how long
// it sleeps in between and whether the progress window comes up.
TEST_F(ConsentPromptTest, AnswerSequences) {
  struct Case {
    const char* name;
    const wchar_t* snoozeTimes;  // null: the default list
    LONG deadline;               // seconds after 10:00:00
    std::vector<DWORD> answers;
    bool goAhead;
    size_t prompts;
    std::vector<DWORD> sleeps;
    bool progress;
  } cases[] = {
      {"consent", nullptr, 86400, {1}, true, 1, {}, false},
      {"consent, installer busy", nullptr, 86400, {880}, false, 1, {}, false},
      {"snooze 120 then consent", nullptr, 86400, {120, 1}, true, 2, {120 * kMinute}, false},
      {"unknown snooze thrice", nullptr, 86400, {45, 45, 45}, false, 3, {0, 0}, false},
      {"unknown snooze twice then consent", nullptr, 86400, {45, 45, 1}, true, 3, {0, 0}, false},
      // An unknown answer keeps the snooze chosen before.
      {"snooze then unknown",
       nullptr,
       86400,
       {60, 45, 1},
       true,
       3,
       {60 * kMinute, 60 * kMinute},
       false},
      {"own list",
       L"15,30",
       86400,
       {15, 30, 60, 120, 0},
       false,
       5,
       {15 * kMinute, 30 * kMinute, 30 * kMinute, 30 * kMinute},
       false},
      {"no answer of the prompt", nullptr, 86400, {0, 0, 0}, false, 3, {0, 0}, false},
      // The snooze is cut to the 100 seconds left; after it the time is up.
      {"deadline within the snooze", nullptr, 100, {60}, true, 1, {100000}, true},
      {"deadline passed while asking", nullptr, -60, {60}, true, 1, {}, true},
      {"snoozes until the deadline", L"2", 300, {2, 2, 2}, true, 3, {120000, 120000, 60000}, true},
      // 10:00:12 still counts as 10:00:00, before the deadline: asked again.
      {"deadline ahead after a short wait", nullptr, 2, {60, 1}, true, 2, {2000}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock(kStart);
    snooze_.Set(c.snoozeTimes);
    ASSERT_TRUE(product_.SetDeadline(static_cast<DWORD>(kTenOClock + c.deadline)));

    EXPECT_EQ(c.goAhead, Run(c.answers));

    EXPECT_EQ(c.goAhead ? 1 : 0, goAhead_);
    EXPECT_EQ(c.prompts, prompt_.Starts().size());
    EXPECT_EQ(c.sleeps, clock.sleeps());
    EXPECT_EQ(c.progress, progressShown_);
  }
}

// The prompt's exact command line, and the log of a consent.
TEST_F(ConsentPromptTest, PromptCommandLineAndLog) {
  FakeClock clock(kStart);
  const DWORD deadline = kTenOClock + 7200;
  ASSERT_TRUE(product_.SetDeadline(deadline));

  EXPECT_TRUE(Run({1}));

  EXPECT_EQ(std::vector<std::string>{PromptCommandLine(deadline)}, prompt_.CommandLines());
  EXPECT_EQ("winsta0\\default", prompt_.Starts().at(0)["desktop"]);
  for (const wchar_t* line :
       {L"Registry Key Going to Read SOFTWARE\\VexaConsent", L"Reboot Prompt Exit Code 1",
        L"Reboot Consent Given Going For Upgrade...", L"End."}) {
    EXPECT_TRUE(log_.Contains(line)) << testing_support::Narrow(line);
  }
  EXPECT_TRUE(
      log_.Contains(testing_support::Widen("Launching " + PromptCommandLine(deadline) + ".")));
}

// The log of a snooze that the time left cuts short.
TEST_F(ConsentPromptTest, ShortenedSnoozeIsLogged) {
  FakeClock clock(kStart);
  ASSERT_TRUE(product_.SetDeadline(kTenOClock + 100));

  EXPECT_TRUE(Run({60}));

  const std::wstring now = std::to_wstring(kTenOClock);
  const std::wstring deadline = std::to_wstring(kTenOClock + 100);
  for (const std::wstring& line :
       {std::wstring(L"Verify snooze time succeded for 60"),
        L"Current Time in sec:" + now + L", Max Due Time In Sec:" + deadline,
        std::wstring(L"Sleep time in sec:3600, Remaining time to restart in sec:100"),
        std::wstring(L"Corrected Sleep Time in second:100"),
        L"After Sleep Current Time in sec:" + std::to_wstring(kTenOClock + 120) +
            L", Max Due Time In Sec:" + deadline,
        std::wstring(L"Max time Passed so going to Upgrade.")}) {
    EXPECT_TRUE(log_.Contains(line)) << testing_support::Narrow(line);
  }
}

// Without "MaxTimeToUpgrade" the deadline is three days after each reading,
// so every snooze moves it on and the asking goes on.
TEST_F(ConsentPromptTest, MissingDeadlineIsThreeDaysFromEachReading) {
  FakeClock clock(kStart);
  product_.RemoveDeadline();

  EXPECT_TRUE(Run({240, 240, 1}));

  const DWORD first = kTenOClock + 259200;
  EXPECT_EQ((std::vector<std::string>{PromptCommandLine(first), PromptCommandLine(first + 14400),
                                      PromptCommandLine(first + 28800)}),
            prompt_.CommandLines());
  EXPECT_EQ((std::vector<DWORD>{240 * kMinute, 240 * kMinute}), clock.sleeps());
  EXPECT_TRUE(log_.Contains(L"GetRegDWORDValue Failed to get the Max Time to Upgrade."));
}

// The current time counts to the nearest minute: 10:00:30 as 10:00:00,
// 10:00:31 as 10:01:00.
TEST_F(ConsentPromptTest, CurrentTimeRoundsToTheNearestMinute) {
  product_.RemoveDeadline();
  struct Case {
    DWORD second;
    DWORD counted;
  } cases[] = {{30, kTenOClock}, {31, kTenOClock + 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    FakeClock clock(kTenOClock + c.second);
    EXPECT_TRUE(Run({1}));
    EXPECT_EQ(std::vector<std::string>{PromptCommandLine(c.counted + 259200)},
              prompt_.CommandLines());
  }
}

// A consent of an earlier run: no prompt, the progress window at once.
TEST_F(ConsentPromptTest, ConsentAlreadyGiven) {
  FakeClock clock(kStart);

  EXPECT_TRUE(Run({}, 1));

  EXPECT_EQ(1, goAhead_);
  EXPECT_TRUE(prompt_.Starts().empty());
  ASSERT_TRUE(progressShown_);
  const std::wstring progressCommand = L"\"" + ProgramPath(L"PROGRESSBAR.EXE") + L"\"";
  EXPECT_EQ(testing_support::Narrow(progressCommand), progress_.Starts().at(0)["commandline"]);
  EXPECT_TRUE(log_.Contains(L"Consent ALready have so just launch progress bar."));
  EXPECT_TRUE(log_.Contains(L"Progressbar path " + progressCommand));
  EXPECT_TRUE(clock.sleeps().empty());
}

// Nobody logged on (Wine lists no session): nothing is shown, no upgrade.
TEST(ConsentPromptNoUserTest, NoUserLoggedOn) {
  TempFolder folder;
  LogCapture log(folder);
  UpgradeProductKey product;
  AbsentInstallerService installer;
  ProgramDouble prompt(L"REBOOTUI.EXE");
  ProgramDouble progress(L"PROGRESSBAR.EXE");
  FakeClock clock(kStart);
  BYTE goAhead = 0xCC;

  EXPECT_FALSE(LaunchConsentPromt(&goAhead, 0));

  EXPECT_EQ(0, goAhead);
  EXPECT_TRUE(log.Contains(L"CreateProcess Failed with return code "));
  EXPECT_TRUE(log.Contains(L", Waiting for user logon"));
  EXPECT_TRUE(prompt.Starts().empty());
  EXPECT_TRUE(progress.Starts().empty());
  EXPECT_TRUE(clock.sleeps().empty());
}

// A Windows Installer at work stops an upgrade that would otherwise go
// ahead: after a consent of an earlier run and when the time is up.
TEST_F(ConsentPromptTest, BusyInstallerStopsTheUpgrade) {
  const std::wstring name = product_test::UniqueName(L"VexaBusyInstaller");
  process_test::TestService busy(name, L"--accept 4");
  ASSERT_TRUE(busy.created());
  ASSERT_TRUE(busy.Start());
  ScopedInstallerServiceName installer(name.c_str());
  ASSERT_TRUE(product_.SetDeadline(kTenOClock - 60));

  struct Case {
    BYTE consentGiven;
    size_t prompts;
  } cases[] = {{1, 0}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.consentGiven));
    FakeClock clock(kStart);
    EXPECT_FALSE(Run({60}, c.consentGiven));
    EXPECT_EQ(0, goAhead_);
    EXPECT_EQ(c.prompts, prompt_.Starts().size());
    EXPECT_FALSE(progressShown_);
    EXPECT_TRUE(log_.Contains(
        L"MSI is alredy running for other application so stopping the upgrade process."));
  }
}

// A progress window that cannot be started does not stop the upgrade.
TEST_F(ConsentPromptTest, MissingProgressWindowIsLoggedOnly) {
  FakeClock clock(kStart);
  progress_.Remove();

  EXPECT_TRUE(Run({}, 1));

  EXPECT_EQ(1, goAhead_);
  EXPECT_TRUE(log_.Contains(L"CreateProcess(Progressbar) Failed with return code "));
}

TEST(ConsentPromptArgumentsTest, MissingFlagIsRefused) {
  EXPECT_FALSE(LaunchConsentPromt(nullptr, 1));
}

}  // namespace
