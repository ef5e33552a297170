/*
 * Opens existing named events and sets them: the installation status event for the agent, and one
 * of two progress-bar events. The progress-bar events are set only when the stored upgrade state
 * shows an automatic major upgrade with consent. The upgrade state comes from the agent settings
 * getters, with 0 for anything not stored.
 */
#include "reboot/reboot_events.h"

#include "platform/scoped_types.h"
#include "run/log/log.h"
#include "run/report/status_event.h"
#include "vexamisc.h"

const wchar_t kProgressBarEvent[] = L"Global\\ProgressBarEvent";
const wchar_t kProgressBarFailEvent[] = L"Global\\ProgressBarFailEvent";

void SignalInstallationStatusForReboot() {
  LOG_INFO(L"Open and signal event AV_INST_STATUS_EVENT.");
  ScopedHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kInstallationStatusEvent));
  if (!event) {
    LOG_ERROR(L"OpenEvent failed. Error (%lu)", ::GetLastError());
    return;
  }
  if (!::SetEvent(event.get())) {
    LOG_ERROR(L"SetEvent failed. Error (%lu)", ::GetLastError());
  }
}

void ReadClientUpgradeState(unsigned char* upgradeType, unsigned char* autoUpgrade) {
  *upgradeType = 0;
  *autoUpgrade = 0;
  // Each value is reset after a failed read, so only a successfully read value is used.
  if (!GetClientAutoUpgrade(autoUpgrade)) *autoUpgrade = 0;
  if (!GetClientUpgradeType(upgradeType)) *upgradeType = 0;
}

bool StopProgressbar(bool success) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  unsigned char upgradeType = 0;
  unsigned char autoUpgrade = 0;
  ReadClientUpgradeState(&upgradeType, &autoUpgrade);
  // Both values must be exactly 2; for example, type 2 with state 3 (restart under way) skips the
  // events.
  if (upgradeType != kMajorUpgrade || autoUpgrade != kAutoUpgradeWithConsent) {
    LOG_INFO(L"Not Major Upgrade or auto upgrade flow so not going to stop progress bar.");
    return true;
  }
  const wchar_t* eventName = kProgressBarFailEvent;
  if (success) {
    LOG_INFO(L"Stopping progress bar in case upgrade succuess.");
    eventName = kProgressBarEvent;
  } else {
    LOG_INFO(L"Stopping progress bar in case upgrade Faild.");
  }
  ScopedHandle event(::OpenEventW(EVENT_ALL_ACCESS, FALSE, eventName));
  // A missing event is not an error: nothing is set, and true is still returned.
  if (event) {
    LOG_INFO(L"Progress bar Open Event Succeded");
    if (!::SetEvent(event.get())) {
      LOG_ERROR(L"Progress bar Set Event Failedwith error code %d",
                static_cast<int>(::GetLastError()));
    }
  }
  return true;
}
