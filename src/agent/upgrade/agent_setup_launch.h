// The hand-over from the old client agent to the new agent's setup: the old
// agent stopped and its service disabled, then the setup started silently.
#pragma once

#include <windows.h>

#include "process/trust/held_file.h"

// Stops the running client agent through its service program and disables
// its service, so that Windows does not start it again while the setup
// replaces its files. agentStopped receives 1 when the stop command ran,
// else 0. A service that cannot be disabled is logged and ignored.
void StopAndDisableCurrentAgent(BYTE* agentStopped);

// Starts the held setup (checked and through the signature gate) as
// "\"<path>\" /silent" without waiting, directly and, when that fails,
// through the shell; the caller lets it go once this returns. When neither
// starts it, or it is not held: the progress window is told the upgrade
// failed, errorCode receives 573 and the result is false. Logged under
// DownloadAndInstallCA.
bool StartAgentSetup(const HeldFile& setup, DWORD* errorCode);
