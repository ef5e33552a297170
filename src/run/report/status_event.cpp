/*
 * Sets the protection product's status event, or records a pending item when the event cannot be
 * set. The only pause, before the retry, goes through the file-wide g_sleep pointer, which a
 * ScopedStatusEventSleepForTest swaps for tests.
 */
#include "run/report/status_event.h"

#include "platform/scoped_types.h"
#include "run/report/agent_data_items.h"
#include "run/log/log.h"
#include "run/report/pending_action.h"

namespace {

void RealSleep(DWORD milliseconds) { ::Sleep(milliseconds); }

StatusEventSleep g_sleep = RealSleep;

}  // namespace

// A null argument becomes RealSleep, so g_sleep is never null when the retry calls it.
ScopedStatusEventSleepForTest::ScopedStatusEventSleepForTest(StatusEventSleep sleep)
    : ScopedOverride(g_sleep, sleep != nullptr ? sleep : RealSleep) {}

BOOL SignalInstallationStatus(BOOL storePendingItem) {
  return SignalInstallationStatusEvent(kInstallationStatusEvent, storePendingItem);
}

BOOL SignalInstallationStatusEvent(const wchar_t* eventName, BOOL storePendingItem) {
  if (eventName == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return FALSE;
  }
  ScopedHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName));
  DWORD error = event ? ERROR_SUCCESS : ::GetLastError();
  // Only ERROR_FILE_NOT_FOUND, meaning the event is not created yet, earns the pause and retry.
  // Any other open error falls through with its first code.
  if (!event && error == ERROR_FILE_NOT_FOUND) {
    LOG_ERROR(L"OpenEvent failed Error (%lu): hEvtAvInstallStatus found null", error);
    g_sleep(kStatusEventRetryDelayMs);
    event.reset(::OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName));
    error = event ? ERROR_SUCCESS : ::GetLastError();
  }
  if (event) {
    if (::SetEvent(event.get())) return TRUE;
    LOG_ERROR(L"SetEvent failed ( %s ) error (%lu)", eventName, ::GetLastError());
    return FALSE;
  }
  if (!storePendingItem) {
    LOG_ERROR(L"OpenEvent failed ( %s ) error (%lu)", eventName, error);
    return FALSE;
  }
  LOG_ERROR(L"OpenEvent failed in second attempt. Error (%lu): hEvtAvInstallStatus found null",
            error);
  // The single byte 1 is stored, and the result stays FALSE even when storing succeeds.
  const BYTE pending = 1;
  if (!SetPendingAction(DB_ID_CLIENT_PENDING_AV_INST_STATUS, &pending, sizeof pending)) {
    LOG_ERROR(L"SetClientBlobData failed for DB_ID_CLIENT_PENDING_AV_INST_STATUS");
  }
  return FALSE;
}
