// Has the system been shut down since a file was last written? The answer
// comes from the "ShutdownTime" value that Windows writes at each shutdown.
#pragma once

#include <windows.h>

extern const wchar_t kShutdownTimeKey[];    // under HKEY_LOCAL_MACHINE
extern const wchar_t kShutdownTimeValue[];  // "ShutdownTime", an 8-byte FILETIME

// True when the comparison could be made; *rebooted is then true when the
// last shutdown came after the file's last write. On failure *rebooted is
// false.
bool CheckingSystemRebootedAfterInstResModified(LPCWSTR filePath, bool* rebooted);
