// The agent-management module's launcher: starts a program with
// CreateProcessW and waits for it at most a given time.
#pragma once

#include <windows.h>

namespace agent_management {

// path: with parameters, the program file (application name); without, the
// whole command line. showWindow is a SW_* value. wait 1 waits up to timeout
// milliseconds; a timeout leaves the child running. parameters may be null.
// path and parameters must each fit 260 characters.
// True when the process was created; the exit code is not read.
BOOL ExecFile(LPCWSTR path, WORD showWindow, DWORD wait, DWORD timeout, LPCWSTR parameters);

}  // namespace agent_management
