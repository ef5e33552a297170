// Removing a protection product edition that does not belong to the suite:
// its on-line window, its service, its uninstaller and the suite's cleaner.
#pragma once

#include <windows.h>

// Title of the product's on-line protection window and its close message.
extern const wchar_t kOnlineWindowTitle[];
constexpr UINT WM_CVNTONLINE_CLOSE = WM_USER + 54;

// Sends the close message to the on-line window and waits until it is handled.
void CloseCVNTOnLine();

// Removes the product's on-line service and runs its uninstaller silently.
void UnInstallAV();

// Runs the installed product's uninstaller (from a temporary copy for major
// versions of 12 and more). path and extraArguments may be null. True when
// the uninstaller was started and waited for.
bool LaunchUnInstall(bool silent, const wchar_t* path, const wchar_t* extraArguments,
                     DWORD reserved);

// Fetches "clean.exe" from url1 (then url2) when downloaded is set, and runs
// the program folder's cleaner silently when it is there and its signature
// is trusted.
void RunCVCLEAN(const wchar_t* url1, const wchar_t* url2, BYTE downloaded);
