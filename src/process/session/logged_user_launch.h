// Starting a program on the logged-on user's desktop, for the reboot prompt,
// the upgrade consent prompt and the progress window.
#pragma once

#include <windows.h>

// commandLine is the whole command line (the caller quotes the program path).
// The user token comes from "explorer.exe" on Windows 2000 and otherwise from
// the last active session, and is used as it is: never its linked (elevated)
// token, so the program runs with the user's own, filtered rights. wait 1 waits without limit.
// *exitCode receives the exit code, read even without waiting (then as a rule STILL_ACTIVE), 0 when
// unreadable. True when the process was created.
BOOL LP_CreateProcessInContextOfLogedUser(LPCWSTR commandLine, DWORD wait, DWORD* exitCode);
