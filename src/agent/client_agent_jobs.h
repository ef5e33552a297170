// The client agent's own jobs: service packs, agent upgrade and migration,
// relay-client upgrade.
#pragma once

#include <windows.h>

// Runs the client-agent job of installId (1, 2, 3, 4 or 7) from url1 (or
// url2). errorCode receives 0 on success, else the failure's code.
bool InstallVEXASP(const wchar_t* url1, const wchar_t* url2, int installId, DWORD* errorCode);
