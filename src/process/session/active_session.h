// Finding the interactive user's session among the terminal-services sessions.
#pragma once

#include <windows.h>

constexpr DWORD kNoActiveSession = 0xFFFFFFFF;

// The last session in enumeration order whose state is active;
// kNoActiveSession when none is or the enumeration fails.
DWORD LP_GetActiveSessionID();

// The first active session, with the functions resolved from wtsapi32 (an
// already loaded "Wtsapi32.dll"). False when none is active or the
// enumeration fails.
BOOL GetCurrentActiveSessionId(HMODULE wtsapi32, DWORD* sessionId);
