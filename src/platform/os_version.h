// Tests of the running Windows version, platform and architecture. Each reads
// the facts afresh (nothing is cached) and none of them logs.
#pragma once

#include <windows.h>

// OS type codes of GetOSTypeCode.
enum : DWORD {
  OS_TYPE_OTHER = 1000,  // the 9x family and every NT release from 6.0 on
  OS_TYPE_NT4 = 1004,    // NT 3.x and 4.0
  OS_TYPE_NT5 = 1005,    // NT 5.0 and 5.2
  OS_TYPE_XP = 1006,     // NT 5.1
};

// Version selectors of IsOSVersionAtLeast / IsOSVersionExactly.
enum : DWORD {
  OS_SELECT_2000 = 1,   // 5.0
  OS_SELECT_XP = 2,     // 5.1; 5.2 on a 64-bit Windows
  OS_SELECT_2003 = 3,   // 5.2
  OS_SELECT_VISTA = 4,  // 6.0
  OS_SELECT_7 = 5,      // 6.1
  OS_SELECT_8 = 6,      // 6.2
  OS_SELECT_8_1 = 7,    // 6.3
  OS_SELECT_10 = 8,     // 10.0 (and any other selector)
};

// GetVersionExW reports the NT platform.
bool IsNTPlatform();

// OS_TYPE_* for the running version.
DWORD GetOSTypeCode();

// The native processor architecture is IA64, Alpha64, AMD64 or IA32 on
// Win64. False when GetNativeSystemInfo is missing.
bool Is64BitOS();

// Fills the whole version record (RtlGetVersion, else GetVersionExW).
bool GetOSVersionInfo(OSVERSIONINFOEXW* info);

// isServer: product type domain controller or server. False when the version
// record cannot be read.
bool IsServerOS(bool* isServer);

// The result only says whether the test could be made; the answer is in flag.
bool IsOSVersionAtLeast(DWORD selector, bool* flag);
bool IsOSVersionExactly(DWORD selector, bool* flag);
bool IsXPOrLater(bool* flag);

// The Windows edition as a code from 50001 to 50050; 0 when unknown or when
// the version record cannot be read.
DWORD GetOSVersionCode();

// GetOSVersionCode names an edition of Windows 2000.
bool IsWindows2000();

// VerSetConditionMask without importing it (it is missing before Windows
// 2000): stores condition (VER_EQUAL ...) for the one field named by typeBit.
ULONGLONG AddVersionCondition(ULONGLONG conditionMask, DWORD typeBit, BYTE condition);
