// The user's consent to a client-agent upgrade that restarts the computer by
// itself, asked before the old agent is stopped, and remembered in the
// agent's upgrade record.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

#include "vexamisc.h"

// Auto-upgrade value of the upgrade record once the user has consented.
constexpr DWORD kAutoUpgradeConsentGiven = 2;

// The upgrade restarts the computer by itself: a major upgrade (type 2) in
// the automatic flow (auto-upgrade 1, or 2 once consent was given).
bool IsAutoRebootUpgrade(const ClientUpgradeRecord& record);

// Logs the record; without autoReboot it asks nothing and returns true.
// With it, asks LaunchConsentPromt (consent already given when the record's
// auto-upgrade is 2). False when the prompt fails or the user did not let the
// upgrade go ahead. Otherwise sets the record's auto-upgrade to 2 and stores
// that field (a failed store is logged and ignored). Logged under
// DownloadAndInstallCA.
bool AskUpgradeConsent(ClientUpgradeRecord* record, bool autoReboot);

// Test seam: the prompt AskUpgradeConsent calls instead of LaunchConsentPromt,
// for the object's life.
using ConsentPromptFn = bool (*)(BYTE* goAhead, BYTE consentGiven);
class ScopedConsentPromptForTest : ScopedOverride<ConsentPromptFn> {
 public:
  explicit ScopedConsentPromptForTest(ConsentPromptFn prompt);
};
