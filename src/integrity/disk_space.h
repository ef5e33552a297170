// Free space on a drive, asked through GetDiskFreeSpaceExA when kernel32
// exports it and through the cluster figures of GetDiskFreeSpaceA otherwise.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

using GetDiskFreeSpaceExAFn = BOOL(WINAPI*)(LPCSTR root, PULARGE_INTEGER callerFree,
                                            PULARGE_INTEGER total, PULARGE_INTEGER totalFree);
using GetDiskFreeSpaceAFn = BOOL(WINAPI*)(LPCSTR root, LPDWORD sectorsPerCluster,
                                          LPDWORD bytesPerSector, LPDWORD freeClusters,
                                          LPDWORD totalClusters);

// Where the free-space figures come from. The real source looks the Ex form
// up in kernel32.dll by name (null when missing); tests put their own here.
struct DiskSpaceSource {
  GetDiskFreeSpaceExAFn (*findGetDiskFreeSpaceExA)();
  GetDiskFreeSpaceAFn getDiskFreeSpaceA;
};

// Test seam: while the object lives the free space is read through source
// (null: the real calls); when it goes, the source in force before comes
// back. The source must outlive the object.
class ScopedDiskSpaceSourceForTest : ScopedOverride<const DiskSpaceSource*> {
 public:
  explicit ScopedDiskSpaceSourceForTest(const DiskSpaceSource* source);
};

// True when the volume of driveRoot ("C:\" or "C:", ANSI, shorter than
// MAX_PATH bytes) has at least requiredBytes free. The size is 64 bits wide
// because callers ask for a multiple of a file length.
BOOL IsDiskFreeSpaceAvailable(const char* driveRoot, ULONGLONG requiredBytes);
