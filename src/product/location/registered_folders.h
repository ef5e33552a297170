// The folders of the installed protection product and of the client agent,
// as their App Paths entries under HKEY_LOCAL_MACHINE register them.
#pragma once

#include <windows.h>

// Capacity, in characters, of the buffers these functions fill.
constexpr DWORD kRegisteredFolderSize = 512;

extern const wchar_t kScannerAppPathsKey[];
extern const wchar_t kAgentAppPathsKey[];

// The product scanner's "Path" value as stored, in the process's default
// registry view. folder holds kRegisteredFolderSize characters.
bool GetCVPath(wchar_t* folder);

// The same value into folder of capacityBytes bytes, from the 64-bit view
// when view64 is set.
bool GetCVPathEx(wchar_t* folder, DWORD capacityBytes, bool view64);

// The client agent service's "Path" value as stored, read under the key path
// that the product-version library maps the App Paths key to. folder holds
// kRegisteredFolderSize characters.
bool GetCVClientAgentPath(wchar_t* folder);
