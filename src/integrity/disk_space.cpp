/*
 * Answers whether a drive has enough free bytes. The figure comes from the Ex call, looked up in
 * kernel32 on each call. When that call is missing or fails, the figure is free clusters times
 * sectors per cluster times bytes per sector. Both calls go through CurrentSource, so a test can
 * replace them for the life of a ScopedDiskSpaceSourceForTest.
 */
#include "integrity/disk_space.h"

#include <cstring>

#include "run/log/log.h"

namespace {

GetDiskFreeSpaceExAFn FindRealGetDiskFreeSpaceExA() {
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<GetDiskFreeSpaceExAFn>(::GetProcAddress(kernel, "GetDiskFreeSpaceExA"));
}

// The real source pairs the runtime lookup with the directly linked GetDiskFreeSpaceA.
const DiskSpaceSource kRealSource = {FindRealGetDiskFreeSpaceExA, ::GetDiskFreeSpaceA};
const DiskSpaceSource* g_testSource = nullptr;

// A test source, while one is set, replaces both calls at once.
const DiskSpaceSource& CurrentSource() { return g_testSource ? *g_testSource : kRealSource; }

bool FreeBytesFromClusters(const char* root, ULONGLONG* freeBytes) {
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD totalClusters = 0;
  if (!CurrentSource().getDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                                         &totalClusters)) {
    return false;
  }
  *freeBytes = static_cast<ULONGLONG>(freeClusters) * sectorsPerCluster * bytesPerSector;
  return true;
}

}  // namespace

ScopedDiskSpaceSourceForTest::ScopedDiskSpaceSourceForTest(const DiskSpaceSource* source)
    : ScopedOverride(g_testSource, source) {}

BOOL IsDiskFreeSpaceAvailable(const char* driveRoot, ULONGLONG requiredBytes) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // A root that does not fit is refused rather than cut to another path.
  if (driveRoot == nullptr || std::strlen(driveRoot) >= MAX_PATH) {
    LOG_ERROR(L"Invalid Parameters.");
    return FALSE;
  }
  char root[MAX_PATH] = {};
  // Copies the terminator as well; the length check above keeps it inside root.
  std::memcpy(root, driveRoot, std::strlen(driveRoot) + 1);

  bool haveFigure = false;
  ULONGLONG freeBytes = 0;
  GetDiskFreeSpaceExAFn pfnGetDiskFreeSpaceExA = CurrentSource().findGetDiskFreeSpaceExA();
  if (pfnGetDiskFreeSpaceExA != nullptr) {
    LOG_INFO(L"Obtaining Disk free space using[GetDiskFreeSpaceEx()]");
    ULARGE_INTEGER callerFree = {};
    ULARGE_INTEGER total = {};
    ULARGE_INTEGER totalFree = {};
    if (pfnGetDiskFreeSpaceExA(root, &callerFree, &total, &totalFree)) {
      // Uses the volume's total free bytes, not the figure reported as free to the caller.
      freeBytes = totalFree.QuadPart;
      haveFigure = true;
    } else {
      LOG_ERROR(L"GetDiskFreeSpaceEx failed - errorcode(%u).", ::GetLastError());
      LOG_INFO(L"Now Obtainig Disk free space using[GetDiskFreeSpace()]");
      // The cluster figures serve as a second attempt when the Ex call fails.
      haveFigure = FreeBytesFromClusters(root, &freeBytes);
      if (!haveFigure) LOG_ERROR(L"GetDiskFreeSpace failed - errorcode(%u).", ::GetLastError());
    }
  } else {
    LOG_INFO(L"Obtainig Disk free space using[GetDiskFreeSpaceA()]");
    haveFigure = FreeBytesFromClusters(root, &freeBytes);
    if (!haveFigure) LOG_ERROR(L"GetDiskFreeSpaceA failed - errorcode(%u).", ::GetLastError());
  }
  if (!haveFigure) {
    LOG_ERROR(L"Obtainig Disk free space Failed.");
    return FALSE;
  }
  // An equal count passes, so the required bytes may take up all the free space.
  if (requiredBytes > freeBytes) {
    LOG_ERROR(L"Insufficient disk space.");
    return FALSE;
  }
  return TRUE;
}
