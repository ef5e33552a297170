// The system's text for a Win32 error code, for log lines.
#pragma once

#include <windows.h>

#include <string>

// The message text without its line break, or the number in decimal when
// the system has no text for it.
std::wstring SystemMessageText(DWORD error);
