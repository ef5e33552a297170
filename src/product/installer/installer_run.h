// Running the protection product's setup file and reading its installation
// result: its exit code, or the "ecd" of the result file it leaves in the
// client agent folder.
#pragma once

#include <windows.h>
#include "run/report/error_codes.h"

extern const wchar_t kInstallationResultFile[];  // "INSTSTS.JSON"

// Starts "\"setupPath\" arguments", waits, and hands the installation result
// to TakeAction. installationResult receives the result read from the result
// file; errorCode (may be null) the run's code. 1 when the installer ran and
// TakeAction succeeded, else 0.
DWORD RunCorvaneInstaller(const wchar_t* setupPath, const wchar_t* arguments, const wchar_t* url1,
                          const wchar_t* url2, BYTE wait, DWORD* installationResult,
                          BYTE downloaded, DWORD* errorCode);

// False (after recording the install action and status record) for the exit
// codes with which the setup file reports it could not prepare its own files.
bool CheckErrorCode(DWORD exitCode);
