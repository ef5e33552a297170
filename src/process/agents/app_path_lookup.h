// The folder a program registered under App Paths, read from its "Path" value.
#pragma once

#include <windows.h>

// Reads value "Path" of HKEY_LOCAL_MACHINE\subKey into folder (size
// characters) and cuts it at its last backslash ("C:\Agent\" gives "C:\Agent").
// When the key cannot be opened and retryOtherView is 1 it is opened again
// in the other registry view. A value that does not fit is refused, never
// cut. On failure the last error tells why.
BOOL GetRegAppPath(LPCWSTR subKey, LPWSTR folder, DWORD size, DWORD retryOtherView);
