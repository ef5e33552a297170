// The protection product status event "Global\CVAV_Installation_Status",
// signalled with one retry after a pause when it does not exist yet.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

constexpr wchar_t kInstallationStatusEvent[] = L"Global\\CVAV_Installation_Status";
// The pause before the one retry.
constexpr DWORD kStatusEventRetryDelayMs = 5000;

// Opens and sets the status event; when it does not exist yet, waits
// kStatusEventRetryDelayMs and tries once more. When it still cannot be set
// and storePendingItem is TRUE, item DB_ID_CLIENT_PENDING_AV_INST_STATUS is
// stored as 1 so that the client agent learns of the installation later.
// Returns TRUE when the event was set.
BOOL SignalInstallationStatus(BOOL storePendingItem);

// The same for an event of any name (the tests use names of their own).
BOOL SignalInstallationStatusEvent(const wchar_t* eventName, BOOL storePendingItem);

// Test seam: the pause before the retry is sleep while the object lives
// (null: ::Sleep); when it goes, the pause in force before comes back.
using StatusEventSleep = void (*)(DWORD milliseconds);
class ScopedStatusEventSleepForTest : ScopedOverride<StatusEventSleep> {
 public:
  explicit ScopedStatusEventSleepForTest(StatusEventSleep sleep);
};
