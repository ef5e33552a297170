// The relay client's upgrade (install ID 4).
#pragma once

#include <windows.h>

// Downloads the relay client build from url1 (or url2) and starts its setup
// silently. Reports through its result and the log only; errorCode is set
// only where a code is known.
bool UpgradeRpClient(const wchar_t* url1, const wchar_t* url2, DWORD* errorCode);

// Install ID 4 of InstallVEXASP: UpgradeRpClient, then InstallVEXASP's exit
// line.
bool RunRelayUpgradeJob(const wchar_t* url1, const wchar_t* url2, DWORD* errorCode);
