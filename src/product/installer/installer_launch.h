// Starting the protection product's setup file and waiting for it: directly
// with CreateProcessW and, when that fails, once through the shell.
#pragma once

#include <windows.h>

// Capacity, in characters, of the setup command line ("\"path\" arguments").
constexpr size_t kInstallerCommandLineSize = 512;

// Formats "\"setupPath\" arguments" into commandLine (kInstallerCommandLineSize
// characters). A command line that does not fit is refused, never cut.
bool BuildInstallerCommandLine(const wchar_t* setupPath, const wchar_t* arguments,
                               wchar_t* commandLine);

// Starts commandLine and waits for the process without a time limit. When
// CreateProcessW fails the whole command line goes to PsShellExecFile (with
// wait, hidden); that start gives no process to wait for, so *exitCode stays 0.
// *exitCode is set to 0 first. False with *error 552 when neither launcher
// started it.
bool StartInstallerAndWait(const wchar_t* commandLine, BYTE wait, DWORD* exitCode, DWORD* error);
