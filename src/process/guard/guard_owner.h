// Whether an existing guard event was made by an installation at all: any
// account may create an event of the guard's name first, so only one owned
// by a trusted account (platform/trusted_owner.h: SYSTEM, the Administrators
// group, the program's own account) counts. One owned by another account is
// a squatter's: logged, and never taken for an installation in progress.
#pragma once

#include <windows.h>

// The rights with which an existing guard is opened to be judged: enough to
// read its owner, and all that the guard grants everyone.
constexpr DWORD kGuardTestRights = SYNCHRONIZE | READ_CONTROL;

// True when a trusted account owns the open event (the handle needs
// READ_CONTROL). False for any other owner, none, or an owner that cannot be
// read; each logged with the event's name and the owner or the Win32 error.
// On the 9x family, whose objects have no owner, always true.
bool IsGuardOwnerTrusted(HANDLE event, const wchar_t* eventName);
