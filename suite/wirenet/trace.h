// Failure notes of the library for a debugger (OutputDebugString): the
// library writes no file of its own, and never notes a password.
#pragma once

#include <windows.h>

void TraceFailure(const wchar_t* what, DWORD error);
