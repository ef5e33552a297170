// The Windows service of a client agent version ("Client Agent 7.6"): stopping
// it and changing its start type.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

// Modes of UpdateClientAgentServiceStatus.
enum : DWORD {
  AGENT_SERVICE_MODE_AUTO_START = 1,  // SERVICE_AUTO_START
  AGENT_SERVICE_MODE_DISABLE = 2,     // SERVICE_DISABLED
};

// Stops the service of version (low byte major, high byte minor) and waits
// until it is stopped, polling at the service's own wait hint without a lower
// bound or an overall limit. True when it is stopped (also when it already
// was). error receives the Win32 error of a failure; may be null.
bool StopClientAgentService(WORD version, DWORD* error);

// Changes only the start type of the service of version: mode
// AGENT_SERVICE_MODE_AUTO_START or AGENT_SERVICE_MODE_DISABLE.
bool UpdateClientAgentServiceStatus(WORD version, DWORD mode, DWORD* error);

// Test seam: the pause between two status queries while a service stops
// (Sleep by default) is sleep while the object lives (null: Sleep); when it
// goes, the pause in force before comes back.
using ServicePollSleepFn = void (*)(DWORD milliseconds);
class ScopedServicePollSleepForTest : ScopedOverride<ServicePollSleepFn> {
 public:
  explicit ScopedServicePollSleepForTest(ServicePollSleepFn sleep);
};
