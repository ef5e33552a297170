// Restarting the computer: the privileged restart call used on Windows XP,
// and the system folder's "shutdown.exe" elsewhere.
#pragma once

#include <windows.h>

// Enables SeShutdownPrivilege, asks for a restart of the local machine at
// once (applications not forced closed) and disables the privilege again.
// True when the restart was initiated.
bool MySystemShutdown();

// The system folder's "shutdown.exe"; path holds size characters.
bool GetShutdownProgramPath(LPWSTR path, DWORD size);

// Starts that program directly (no command interpreter) with "/r /t 0",
// hidden, without waiting. On failure *error holds the Win32 error.
bool StartShutdownProgram(DWORD* error);
