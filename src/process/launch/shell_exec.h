// Launchers that start a file through the shell (ShellExecuteExW).
#pragma once

#include <windows.h>

// ShellExecuteExW resolved from the system folder's shell32.dll. verb,
// parameters and folder may be null. wait 1 waits without limit and then
// stores the exit code in *exitCode (may be null); show TRUE shows the window
// normally, FALSE hides it. Writes no log. False when file is null, the shell
// cannot start it or the wait fails; the child's exit code never does.
BOOL PsShellExecFile(LPCWSTR file, LPCWSTR verb, LPCWSTR parameters, DWORD wait, BOOL show,
                     LPCWSTR folder, DWORD* exitCode);

// ShellExecuteExW with verb, parameters and a SW_* show state; file, verb,
// parameters and exitCode are required. wait 1 waits without limit. The exit
// code is always read (without waiting, as a rule STILL_ACTIVE). True when
// the shell started the file.
BOOL MyShellExec(LPCWSTR file, LPCWSTR verb, LPCWSTR parameters, int showWindow, DWORD wait,
                 DWORD* exitCode);
