// Starting a program on the logged-on user's desktop, for the protection
// product's installer.
#pragma once

#include <windows.h>

// commandLine is the whole command line (the caller quotes the program path).
// The user token comes from the first active session and is used as it is:
// never its linked (elevated) token. wait 1 waits
// without limit. *exitCode receives the exit code, read even without waiting,
// 0 when unreadable. True when the process was created.
BOOL CreateProcessInContextOfLogedUser(LPCWSTR commandLine, DWORD wait, DWORD* exitCode);
