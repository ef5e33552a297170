// The client-agent upgrade (install ID 3) and migration (install ID 7): the
// new agent's packages downloaded and verified, its tenant configuration
// prepared, the old agent stopped and the new agent's setup started.
#pragma once

#include <windows.h>
#include "run/report/error_codes.h"

// Downloads "vexadef.ini" and the packages it lists from url1 (else url2)
// into the agent's download folder, or reuses them when the downloaded flag
// (item 54, for a migration item 76) says they were verified before; then
// prepares "clagnt.dat", asks the user's consent when the upgrade restarts
// the computer by itself, stops and disables the old agent (agentStopped
// receives 1 when it was stopped) and starts the setup. The setup is held
// from its check (length, MD5, then the signature gate; for a reused one
// made again) until it has started: one the gate refuses fails as a corrupt
// package (607), and a reused one that fails its checks is deleted, the flag
// cleared and the packages downloaded again. errorCode receives the
// failure's code; a refused consent fails without one. The single-instance
// guard is held for the whole call; a refused consent leaves it held until
// the process ends.
bool DownloadAndInstallCA(const wchar_t* url1, const wchar_t* url2, BYTE* agentStopped,
                          DWORD* errorCode, int installId);

// Test seam: releases the guard that a refused consent left held.
void ReleaseKeptGuardForTest();
