// Launchers that start a program by its path with a quoted command line and
// hand back the exit code (or the Win32 error when it cannot be started).
// They write no log: the caller judges the out exit code.
#pragma once

#include <windows.h>

// Starts path with the command line "\"path\" parameters" (or, without
// parameters, the path alone). wait 1 waits without limit and then stores
// the child's exit code; show TRUE shows the window normally, FALSE hides it.
// folder (may be null) is the child's current folder. On a creation failure
// *exitCode (may be null) receives the Win32 error. The child's exit code
// never makes the result false; a failed wait does.
BOOL PsExecFile(LPCWSTR path, LPCWSTR parameters, DWORD wait, BOOL show, LPCWSTR folder,
                DWORD* exitCode);

// As PsExecFile; when process is given, the process handle is handed to the
// caller open (the caller closes it) instead of being closed.
BOOL PsExecFileEx(LPCWSTR path, LPCWSTR parameters, DWORD wait, BOOL show, LPCWSTR folder,
                  DWORD* exitCode, HANDLE* process);
