// Where the OS tests get their facts: the version record, the processor
// architecture, the server R2 metric and the version verification. The real
// source asks Windows; tests put a source of their own in its place.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW* info);
using RtlVerifyVersionInfoFn = LONG(WINAPI*)(OSVERSIONINFOEXW* info, ULONG typeMask,
                                             ULONGLONG conditionMask);
using GetNativeSystemInfoFn = void(WINAPI*)(SYSTEM_INFO* info);

struct OsInfoSource {
  // Run-time look-ups by name: null when the module or the function is missing.
  RtlGetVersionFn (*findRtlGetVersion)();
  RtlVerifyVersionInfoFn (*findRtlVerifyVersionInfo)();
  GetNativeSystemInfoFn (*findGetNativeSystemInfo)();
  BOOL(WINAPI* getVersionEx)(OSVERSIONINFOW* info);
  int(WINAPI* getSystemMetrics)(int index);
};

// The source in use: the one a test set, else the real one.
const OsInfoSource& CurrentOsInfoSource();

// Test seam: while the object lives every OS test reads through source (null:
// the real source); when it goes, the source in force before comes back. The
// source must outlive the object.
class ScopedOsInfoSourceForTest : ScopedOverride<const OsInfoSource*> {
 public:
  explicit ScopedOsInfoSourceForTest(const OsInfoSource* source);
};
