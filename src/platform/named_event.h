// Setting a named event that another component created.
#pragma once

#include <windows.h>

// Opens the event with access, sets it and closes it. On failure *error
// (may be null) receives the Win32 error of the open or the set.
bool OpenAndSetEvent(const wchar_t* name, DWORD access, DWORD* error);
