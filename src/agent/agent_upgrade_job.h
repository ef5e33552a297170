// The client agent's upgrade (install ID 3) and migration (install ID 7):
// the new agent downloaded and set up, the old one brought back on failure.
#pragma once

#include <windows.h>

// The upgrade and migration steps of InstallVEXASP (logged under its name),
// ending with its exit line. errorCode receives the failure's code.
bool RunAgentUpgradeJob(const wchar_t* url1, const wchar_t* url2, int installId,
                        DWORD* errorCode);
