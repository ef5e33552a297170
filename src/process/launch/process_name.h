// Looking for a running process by its image name (e.g. "aguninst.exe").
#pragma once

#include <windows.h>

// True when a running process has that image name (compared without regard
// to case). The first entry of the process list is never compared.
bool IsProcessRunning(LPCWSTR imageName);

// Waits without limit for the first running process of that image name to
// exit; returns at once when none runs.
void WaitForRunningProcessToExit(LPCWSTR imageName);
