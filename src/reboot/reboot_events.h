// The named events the reboot functions set (they open them, never create
// them): the protection product's installation status event and the
// progress-bar events of an automatic major upgrade.
#pragma once

#include <windows.h>

extern const wchar_t kProgressBarEvent[];      // "Global\ProgressBarEvent"
extern const wchar_t kProgressBarFailEvent[];  // "Global\ProgressBarFailEvent"

// Opens "Global\CVAV_Installation_Status" and sets it; a missing event is
// logged and skipped (no retry: the agent learns of it from the result files).
void SignalInstallationStatusForReboot();

// Agent upgrade settings: upgrade type 2 is a major upgrade; auto-upgrade
// state 2 is the automatic flow with the user's consent given, 3 that flow
// restarting the computer.
constexpr unsigned char kMajorUpgrade = 2;
constexpr unsigned char kAutoUpgradeWithConsent = 2;
constexpr unsigned char kAutoUpgradeRestarting = 3;

// The agent's upgrade type and auto-upgrade state, 0 when not stored.
void ReadClientUpgradeState(unsigned char* upgradeType, unsigned char* autoUpgrade);

// In an automatic major upgrade (upgrade type and auto-upgrade state both 2)
// sets "Global\ProgressBarEvent" when success is true, else
// "Global\ProgressBarFailEvent", so that the progress window closes.
// Always true.
bool StopProgressbar(bool success);
