// The folder argument the folder routines of this room take.
#pragma once

#include <windows.h>

#include <string>

// Clears *error; refuses a missing or empty folder (ERROR_INVALID_PARAMETER,
// "Invalid Parameters." logged under caller's name); otherwise *path is the
// folder without its trailing backslashes (a drive root keeps its own).
bool TakeFolderArgument(const char* caller, const wchar_t* folder, std::wstring* path,
                        DWORD* error);
