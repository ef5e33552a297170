// The latest time at which an agent upgrade that restarts the machine may
// still be postponed by the user: "MaxTimeToUpgrade" (REG_DWORD, seconds
// since 1970 UTC) in the protection product's key HKLM
// "SOFTWARE\<company>\<product>", named by the program folder's
// "scanchk.dat".
#pragma once

#include <windows.h>

// Without a stored time the deadline is this far after the current time,
// computed anew at each reading: three days.
constexpr DWORD kDefaultUpgradeDelaySeconds = 259200;

// Reads "MaxTimeToUpgrade" into *latestUpgradeTime; 0 when the value cannot
// be read (logged). Fails only for a missing argument.
bool GetDueTimesFromReg(DWORD* latestUpgradeTime);

// The deadline in force at currentTime: the stored time, or currentTime +
// three days when none is stored (0).
DWORD ReadLatestUpgradeTime(DWORD currentTime);
