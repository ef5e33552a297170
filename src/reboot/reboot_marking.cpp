/*
 * Marks the computer for a restart. It writes the marker with the installation result, shortens
 * its path and queues the marker's deletion for the next boot. It then either restarts on its own,
 * in an automatic major upgrade with consent, or hands over to the restart message. Every failure
 * before that branch tells the progress window of the failure.
 */
#include "reboot/reboot_marking.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>

#include "platform/scoped_types.h"
#include "reboot/copy_on_reboot.h"
#include "reboot/reboot_events.h"
#include "reboot/reboot_marker.h"
#include "reboot/reboot_message.h"
#include "reboot/reboot_system.h"
#include "reboot/system_restart.h"
#include "run/log/log.h"
#include "vexamisc.h"

namespace {

bool WriteRebootMarker(LPCWSTR markerPath, int installationResult) {
  // "wb" truncates an existing marker, so the file ends at 38 bytes and any prompt-shown flag at
  // offset 38 is gone.
  ScopedCrtFile marker(_wfopen(markerPath, L"wb"));
  if (!marker) {
    LOG_ERROR(L"_open(%s) failed - Error Code (%d).", markerPath, errno);
    return false;
  }
  if (std::fwrite(kRebootRequiredText, 1, kRebootTextBytes, marker.get()) != kRebootTextBytes) {
    LOG_ERROR(L"_write failed - Error Code (%d).", errno);
    return false;
  }
  const INT32 code = installationResult;
  // fclose is checked as well, since buffered data reaches the file only then. release hands the
  // stream to fclose so the scoped holder does not close it a second time.
  if (std::fwrite(&code, 1, sizeof(code), marker.get()) != sizeof(code) ||
      std::fclose(marker.release()) != 0) {
    LOG_ERROR(L"_write 2 failed - Error Code (%d).", errno);
    return false;
  }
  return true;
}

// The short form of path, in place; the long form stays when there is none.
void ShortenPath(LPWSTR path) {
  wchar_t shortPath[MAX_PATH] = {};
  const DWORD length = ::GetShortPathNameW(path, shortPath, MAX_PATH);
  // A return of MAX_PATH or more is the size needed rather than a copied path, so it is ignored
  // like 0.
  if (length != 0 && length < MAX_PATH) std::wcscpy(path, shortPath);
}

// Automatic major upgrade with consent: tell the agent and the progress
// window, record the restart in the auto-upgrade state, wait five minutes
// and restart.
void RestartForAutomaticUpgrade() {
  SignalInstallationStatusForReboot();
  StopProgressbar(true);
  if (SetClientAutoUpgrade(kAutoUpgradeRestarting)) {
    LOG_INFO(L"Set the autoupgrade value as 3.");
  } else {
    LOG_ERROR(L"Failed to Set  the autoupgrade value as 3. Error (%lu)", ::GetLastError());
  }
  // 300000 ms, or five minutes between telling the agent and restarting.
  CurrentRebootSystem().sleep(kAutoRestartDelayMs);
  LOG_INFO(L"Going to Reboot the system as consent already recieved.");
  DWORD error = ERROR_SUCCESS;
  if (!StartShutdownProgram(&error)) {
    LOG_ERROR(L"Starting shutdown.exe failed. Error (%lu)", error);
  }
}

}  // namespace

bool PutRebootRequired(int installationResult) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  wchar_t markerPath[MAX_PATH] = {};
  if (!GetRebootMarkerPath(markerPath)) {
    LOG_ERROR(L"GetModulePath failed.");
    StopProgressbar(false);
    return false;
  }
  if (!WriteRebootMarker(markerPath, installationResult)) {
    StopProgressbar(false);
    return false;
  }
  ShortenPath(markerPath);
  LOG_INFO(L"calling CopyOnReboot with (%s).", markerPath);
  if (!CopyOnReboot(markerPath, nullptr)) {
    LOG_ERROR(L"CopyOnReboot failed.");
    StopProgressbar(false);
    return false;
  }

  unsigned char upgradeType = 0;
  unsigned char autoUpgrade = 0;
  ReadClientUpgradeState(&upgradeType, &autoUpgrade);
  LOG_INFO(L"UpgradeType:(%d), AutoUpgrade: (%d), installation Result: (%d).",
           static_cast<int>(upgradeType), static_cast<int>(autoUpgrade), installationResult);
  // The computer restarts unasked only when all three match; for example, the same upgrade with
  // result 134 shows a message instead.
  if (upgradeType == kMajorUpgrade && autoUpgrade == kAutoUpgradeWithConsent &&
      installationResult == static_cast<int>(INSTALL_RESULT_FAILED_REBOOT)) {
    RestartForAutomaticUpgrade();
  } else {
    LOG_INFO(L"CopyOnReboot successful.");
    LOG_INFO(L"Fallback to old major upgrade flow.");
    StopProgressbar(false);
    ShowMessage(installationResult);
  }
  LOG_INFO(L"ShowMessage completed.");
  return true;
}
