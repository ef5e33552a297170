/*
 * Decides whether a restart is still pending after an installation that asked for one.
 * IsRebootRequired reads the result stored in the marker. IsRestartStillPending then looks for the
 * marker's queued delete-on-reboot entry, and if there is none, compares the last shutdown with
 * the marker's last write. Only a marker shown to have outlived a restart, and then deleted, ends
 * the pending state. Every other failure keeps the restart pending, records DRIVER_REBOOT_PENDING
 * and shows the message.
 */
#include "reboot/reboot_required.h"

#include <windows.h>

#include "platform/file_paths.h"
#include "product/records/status_record.h"
#include "reboot/pending_rename.h"
#include "reboot/reboot_marker.h"
#include "reboot/reboot_message.h"
#include "reboot/shutdown_time.h"
#include "run/log/log.h"
#include "run/report/error_codes.h"

namespace {

// The marker exists: false when the computer has restarted since it was
// written and the marker could be deleted.
bool IsRestartStillPending(LPCWSTR markerPath) {
  wchar_t entryName[kPendingEntryNameSize] = {};
  // When the entry name cannot be built, the restart is treated as pending and the marker is left
  // alone.
  if (!BuildPendingRenameEntryName(markerPath, entryName, kPendingEntryNameSize)) {
    LOG_ERROR(L"StringCchPrintf() FAILED for szEntryName with szInstLstFile.");
    LOG_INFO(L"Pending rename entry exist for(%s)", markerPath);
    return true;
  }
  if (!CheckForInstResPendingRenameEntry(entryName)) {
    LOG_INFO(L"Pending rename entry not exist for(%s)", entryName);
    bool rebooted = false;
    // A failed comparison, no shutdown after the write, or a failed delete all fall through to
    // pending.
    if (CheckingSystemRebootedAfterInstResModified(markerPath, &rebooted) && rebooted) {
      LOG_INFO(L"Deleting InstRes.LST file (%s)", markerPath);
      if (::DeleteFileW(markerPath)) {
        LOG_INFO(L"InstRes.LST file deleted so reboot is not required ");
        return false;
      }
      LOG_ERROR(L"DeleteFileW failed for InstRes.LST. Error:(%lu).", ::GetLastError());
    }
  }
  LOG_INFO(L"Pending rename entry exist for(%s)", entryName);
  return true;
}

}  // namespace

bool IsRebootRequired() {
  LOG_INFO(L"start.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"End.");
  wchar_t markerPath[MAX_PATH] = {};
  if (!GetRebootMarkerPath(markerPath)) {
    LOG_ERROR(L"GetModulePath failed.");
    return false;
  }
  int installationResult = 0;
  // A failed read ends with no restart required, no error recorded and no message.
  if (!ReadRebootMarker(markerPath, &installationResult)) return false;
  LOG_INFO(L"STR_REBOOT_REQUIRED string found in INSTRES_LST file. (iInstallResCode : %d)",
           installationResult);

  // A marker that is gone by now was read all the same: the restart counts
  // as pending.
  if (PathExists(markerPath) && !IsRestartStillPending(markerPath)) {
    return false;
  }
  WriteErrorLogInJson(DRIVER_REBOOT_PENDING);
  ShowMessage(installationResult);
  return true;
}
