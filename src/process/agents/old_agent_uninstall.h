// Removing a client agent older than the current one with its own uninstaller.
#pragma once

#include <windows.h>

#include "process/agents/known_agent_versions.h"

// Uninstaller parameters by mode byte: 0 and 2 "/silent corvane ", any other
// "/silent withoutcvav ".
const wchar_t* UninstallParameters(BYTE mode);

// Starts the uninstaller "aguninst.exe" of the first installed agent older
// than current, silently and with the uninstall authorization, waits for it,
// and starts it once more as a backup without the authorization. False when
// there is no such agent, its folder or the authorization cannot be had, or
// its version is not a known one (then nothing is started).
bool UninstallOldClientAgent(const AgentVersion* current, BYTE mode);

// The protection product flow's driver: stops and uninstalls an agent older
// than the one in the client agent's folder. True when there is none or the
// uninstall was started.
bool UninstallOldClientIfExits(BYTE mode);
