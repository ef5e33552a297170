// The program's own folder and the folders derived from it.
#pragma once

#include <windows.h>

// Folder of the running executable in short (8.3) form, ending in a backslash.
// path must hold MAX_PATH characters.
BOOL GetModulePath(LPWSTR path);

// Folder of the running executable as GetModuleFileNameW gives it, ending in a
// backslash. Fails when the module name does not fit size characters.
BOOL GetModuleFolder(LPWSTR path, DWORD size);

// GetModulePath + "config\". path must hold MAX_PATH characters.
BOOL GetConfigFolderPath(LPWSTR path);
