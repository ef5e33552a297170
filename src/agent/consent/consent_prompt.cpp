#include "agent/consent/consent_prompt.h"

#include <string>

#include "agent/consent/msi_service.h"
#include "agent/consent/snooze_times.h"
#include "agent/consent/upgrade_clock.h"
#include "agent/consent/upgrade_deadline.h"
#include "platform/module_path.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "process/session/logged_user_launch.h"
#include "run/log/log.h"

namespace {

const char kLogFunction[] = "LaunchConsentPromt";
const wchar_t kPromptProgram[] = L"REBOOTUI.EXE";
const wchar_t kProgressProgram[] = L"PROGRESSBAR.EXE";
const wchar_t kPromptMessage[] = L"VEXABLDN=MSG_AUTO_REBOOT_UPGRADE";

// The prompt's answers besides a snooze time.
constexpr DWORD kConsentGiven = 1;
constexpr DWORD kConsentGivenInstallerBusy = 880;
// Unknown snooze times tolerated before the asking ends.
constexpr unsigned kMaxFailedVerifications = 3;
constexpr DWORD kMillisecondsPerMinute = 60000;

enum class AskOutcome {
  kGoAhead,         // the user consented
  kStop,            // refused: no user, installer busy, unknown snoozes
  kDeadlineReached  // the latest upgrade time came before a consent
};

// The wait before the next prompt, in milliseconds: the chosen snooze, cut
// to the time left before the deadline so that the deadline is never
// overslept. now is before latest.
DWORD WaitBeforeNextPrompt(DWORD snoozeMilliseconds, DWORD now, DWORD latest) {
  const DWORD remaining = latest - now;
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO,
              L"Sleep time in sec:%d, Remaining time to restart in sec:%d",
              snoozeMilliseconds / 1000, remaining);
  const ULONGLONG remainingMilliseconds = static_cast<ULONGLONG>(remaining) * 1000;
  if (snoozeMilliseconds <= remainingMilliseconds) return snoozeMilliseconds;
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"Corrected Sleep Time in second:%d", remaining);
  return static_cast<DWORD>(remainingMilliseconds);
}

// Shows the prompt until the user consents or refuses, asking again after
// each snooze, until the latest upgrade time.
AskOutcome AskUntilDecided(const std::wstring& promptPath) {
  DWORD snoozeMilliseconds = 0;
  unsigned failedVerifications = 0;
  DWORD now = GetCurrentUpgradeTime();
  DWORD latest = 0;
  do {
    latest = ReadLatestUpgradeTime(now);
    const std::wstring command =
        FormatWideString(L"\"%s\" %s %u", promptPath.c_str(), kPromptMessage, latest);
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"Launching %s.", command.c_str());
    DWORD exitCode = 0;
    if (!LP_CreateProcessInContextOfLogedUser(command.c_str(), 1, &exitCode)) {
      VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                  L"CreateProcess Failed with return code %d, Waiting for user logon",
                  ::GetLastError());
      return AskOutcome::kStop;
    }
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"Reboot Prompt Exit Code %d", exitCode);
    if (exitCode == kConsentGiven || exitCode == kConsentGivenInstallerBusy) {
      VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"Reboot Consent Given Going For Upgrade...");
      if (exitCode == kConsentGiven) return AskOutcome::kGoAhead;
      VEXA_LOG_AS(kLogFunction, LOG_LEVEL_WARN,
                  L"MSI is alredy running & not launching the progress bar & stopping the upgrade "
                  L"process.");
      return AskOutcome::kStop;
    }
    if (VerifySnoozeTime(exitCode)) {
      VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"Verify snooze time succeded for %d", exitCode);
      snoozeMilliseconds = exitCode * kMillisecondsPerMinute;  // at most kMaxSnoozeMinutes
    } else {
      VEXA_LOG_AS(kLogFunction, LOG_LEVEL_WARN,
                  L"VerifySnoozeTime:Failure Case so relaunching the consent againn");
      if (++failedVerifications >= kMaxFailedVerifications) return AskOutcome::kStop;
    }

    now = GetCurrentUpgradeTime();
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"Current Time in sec:%d, Max Due Time In Sec:%d",
                now, latest);
    if (now >= latest) break;
    const DWORD wait = WaitBeforeNextPrompt(snoozeMilliseconds, now, latest);
    CurrentUpgradeClock().Sleep(wait);
    now = GetCurrentUpgradeTime();
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO,
                L"After Sleep Current Time in sec:%d, Max Due Time In Sec:%d", now, latest);
    latest = ReadLatestUpgradeTime(now);
  } while (now < latest);
  return AskOutcome::kDeadlineReached;
}

// Shows the progress window to the user, without waiting for it.
void ShowProgressBar(const wchar_t* programFolder) {
  const std::wstring command = FormatWideString(L"\"%s%s\"", programFolder, kProgressProgram);
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"Progressbar path %s", command.c_str());
  DWORD exitCode = 0;
  if (!LP_CreateProcessInContextOfLogedUser(command.c_str(), 0, &exitCode)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                L"CreateProcess(Progressbar) Failed with return code %d", ::GetLastError());
  }
}

}  // namespace

bool LaunchConsentPromt(BYTE* goAhead, BYTE consentGiven) {
  LOG_INFO(L"start.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"End.");
  if (goAhead == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  *goAhead = 0;
  wchar_t programFolder[MAX_PATH] = {};
  if (!GetModulePath(programFolder) || !AppendBackslash(programFolder, MAX_PATH)) {
    LOG_ERROR(L"GetModulePath failed.");
    return false;
  }
  const std::wstring promptPath = std::wstring(programFolder) + kPromptProgram;

  if (consentGiven) {
    LOG_INFO(L"Consent ALready have so just launch progress bar.");
  } else {
    switch (AskUntilDecided(promptPath)) {
      case AskOutcome::kGoAhead:
        *goAhead = 1;
        return true;
      case AskOutcome::kStop:
        return false;
      case AskOutcome::kDeadlineReached:
        break;
    }
  }

  // Consent given earlier, or no more time to ask: the upgrade goes ahead
  // with the progress window unless the installer is busy.
  LOG_INFO(L"Max time Passed so going to Upgrade.");
  if (IsMSIServiceRunning()) {
    LOG_WARN(L"MSI is alredy running for other application so stopping the upgrade process.");
    return false;
  }
  *goAhead = 1;
  ShowProgressBar(programFolder);
  return true;
}
