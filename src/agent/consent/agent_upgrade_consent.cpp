/*
 * Decides whether a client-agent upgrade needs the user's consent and, when it does, asks through
 * the prompt or a test's replacement. IsAutoRebootUpgrade picks the case. AskUpgradeConsent
 * prompts, then writes the given consent back into the record and its store.
 */
#include "agent/consent/agent_upgrade_consent.h"

#include "agent/consent/consent_prompt.h"
#include "run/log/log.h"

namespace {

const char kLogFunction[] = "DownloadAndInstallCA";

constexpr DWORD kMajorUpgradeType = 2;
constexpr DWORD kAutoUpgradeAsk = 1;
// Field mask of the record's store: auto-upgrade only (upgrade type not set).
constexpr DWORD kStoreAutoUpgradeMask = 0x8192;
const wchar_t kUpgradeSection[] = L"DATA_FOR_UPGRADE";

// Null unless a ScopedConsentPromptForTest is alive. While one is, AskUpgradeConsent calls its
// prompt instead of LaunchConsentPromt.
ConsentPromptFn g_prompt = nullptr;

}  // namespace

ScopedConsentPromptForTest::ScopedConsentPromptForTest(ConsentPromptFn prompt)
    : ScopedOverride(g_prompt, prompt) {}

bool IsAutoRebootUpgrade(const ClientUpgradeRecord& record) {
  // Example: type 2 with auto-upgrade 1 or 2 gives true; type 2 with 0, or type 1 with any value,
  // gives false.
  return record.upgradeType == kMajorUpgradeType &&
         (record.autoUpgrade == kAutoUpgradeAsk || record.autoUpgrade == kAutoUpgradeConsentGiven);
}

bool AskUpgradeConsent(ClientUpgradeRecord* record, bool autoReboot) {
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"UpgradeType Value:-%d, Auto Upgrade:%d",
              static_cast<int>(record->upgradeType), static_cast<int>(record->autoUpgrade));
  if (!autoReboot) return true;

  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"LaunchConsentPromt Condition Satisfied");
  // A record already at 2 makes the prompt skip asking, so it only checks the installer and shows
  // progress.
  const BYTE consentGiven = record->autoUpgrade == kAutoUpgradeConsentGiven ? 1 : 0;
  BYTE goAhead = 0;
  const ConsentPromptFn prompt = g_prompt != nullptr ? g_prompt : &LaunchConsentPromt;
  // A failed call and a call that leaves goAhead at 0 both refuse the upgrade.
  if (!prompt(&goAhead, consentGiven) || goAhead == 0) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"Failed to launch the consent prompt.");
    return false;
  }
  // Consent given: a later run does not ask again.
  record->autoUpgrade = kAutoUpgradeConsentGiven;
  // A failed store is only logged, and the upgrade still goes ahead.
  if (!SetClientAgentGlobalInfoToINI(0, kUpgradeSection, kStoreAutoUpgradeMask, record)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"SetClientAgentGlobalInfoToINI failed");
  }
  return true;
}
