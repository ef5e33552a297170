// Free space on a drive, asked through GetDiskFreeSpaceExA when kernel32
// exports it and through the cluster figures of GetDiskFreeSpaceA otherwise.
#pragma once

#include <windows.h>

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

// Test seam: null restores the real source. The source must outlive its use.
void SetDiskSpaceSourceForTest(const DiskSpaceSource* source);

// True when the volume of driveRoot ("C:\" or "C:", ANSI, shorter than
// MAX_PATH bytes) has at least requiredBytes free. The size is 64 bits wide
// because callers ask for a multiple of a file length.
BOOL IsDiskFreeSpaceAvailable(const char* driveRoot, ULONGLONG requiredBytes);
