// Removing a client agent older than the current one with its own uninstaller.
#pragma once

#include <windows.h>

#include "process/agents/known_agent_versions.h"

// Uninstaller parameters by mode byte: 0 and 2 "/silent corvane ", any other
// "/silent withoutcvav ".
const wchar_t* UninstallParameters(BYTE mode);

// Starts the uninstaller "aguninst.exe" of the first installed agent older
// than current, silently and with the uninstall authorization, waits for it
// (on the process it started, at most kUninstallerWaitLimit), and starts it
// once more as a backup without the authorization, waiting for that one
// within the same bound. When the first still runs at the bound there is no
// backup start. False when
// there is no such agent, its folder or the authorization cannot be had, or
// its version is not a known one (then nothing is started).
bool UninstallOldClientAgent(const AgentVersion* current, BYTE mode);

// The protection product flow's driver: stops and uninstalls an agent older
// than the one in the client agent's folder. True when there is none or the
// uninstall was started.
bool UninstallOldClientIfExits(BYTE mode);

// Waits at most timeout milliseconds for a running agent uninstaller: the
// "aguninst.exe" of the client agent's folder or of the folder of an
// installed agent (App Paths), run by a trusted account. A program of that
// name anywhere else, or run by another account, is not waited for.
void WaitForAgentUninstaller(DWORD timeout);
