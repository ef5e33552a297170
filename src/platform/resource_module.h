// The suite's resource module "vexres.dll": its string table holds the texts
// the suite shows or stores for people.
#pragma once

#include <windows.h>

#include "platform/scoped_types.h"

// Loads folder + (backslash when missing) + "vexres.dll" as a data module.
// On failure *error holds the Win32 error. Logs nothing.
bool LoadResourceModule(const wchar_t* folder, ScopedLibrary* module, DWORD* error);

// Loads string id into text (capacity characters, at least 2). False when the
// string is missing or empty; text is then empty. Logs nothing.
bool LoadResourceText(HMODULE module, UINT id, wchar_t* text, int capacity);
