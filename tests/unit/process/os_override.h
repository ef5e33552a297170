// Puts a chosen Windows version or a 32-bit Windows in place of the real one
// for the OS tests, for the life of the object.
#pragma once

#include <windows.h>

#include "platform/os_info_source.h"

class OsOverride {
 public:
  // Starts as a copy of the source in force, which the setters then change.
  OsOverride() : source_(CurrentOsInfoSource()), override_(&source_) {}

  // GetVersionEx reports this platform (VER_PLATFORM_WIN32_*) and version.
  void SetVersion(DWORD platformId, DWORD major, DWORD minor) {
    platformId_ = platformId;
    major_ = major;
    minor_ = minor;
    source_.getVersionEx = FakeGetVersionEx;
  }

  // No GetNativeSystemInfo: a 32-bit Windows.
  void Set32BitOS() {
    source_.findGetNativeSystemInfo = []() -> GetNativeSystemInfoFn { return nullptr; };
  }

 private:
  static BOOL WINAPI FakeGetVersionEx(OSVERSIONINFOW* info) {
    info->dwPlatformId = platformId_;
    info->dwMajorVersion = major_;
    info->dwMinorVersion = minor_;
    return TRUE;
  }

  static inline DWORD platformId_ = VER_PLATFORM_WIN32_NT;
  static inline DWORD major_ = 10;
  static inline DWORD minor_ = 0;
  OsInfoSource source_;
  ScopedOsInfoSourceForTest override_;
};
