// The start type of the current client agent's service ("Client Agent 10.13"),
// changed with the updater helper's leave: automatic again, or disabled while
// an agent upgrade replaces its files.
#pragma once

#include <windows.h>

// Operations of EnableorDisableCurrentVersionCAService: OP_SVC_ENABLE sets
// SERVICE_AUTO_START; every other value (OP_SVC_DISABLE) SERVICE_DISABLED.
enum : DWORD {
  OP_SVC_DISABLE = 0,
  OP_SVC_ENABLE = 1,
};

// Asks the helper for the right to change the service's configuration,
// changes only its start type, and asks the helper to take the right back on
// every path after asking for it. A refused helper request is logged and does
// not fail the call; false when the service manager or the service cannot be
// opened or the change fails.
bool EnableorDisableCurrentVersionCAService(DWORD operation);
