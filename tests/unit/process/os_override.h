// Puts a chosen Windows version or a 32-bit Windows in place of the real one
// for the OS tests, for the life of the object.
#pragma once

#include <windows.h>

#include "platform/os_info_source.h"

class OsOverride {
 public:
  OsOverride() : source_(CurrentOsInfoSource()) {}
  ~OsOverride() { SetOsInfoSourceForTest(nullptr); }
  OsOverride(const OsOverride&) = delete;
  OsOverride& operator=(const OsOverride&) = delete;

  // GetVersionEx reports this platform (VER_PLATFORM_WIN32_*) and version.
  void SetVersion(DWORD platformId, DWORD major, DWORD minor) {
    platformId_ = platformId;
    major_ = major;
    minor_ = minor;
    source_.getVersionEx = FakeGetVersionEx;
    SetOsInfoSourceForTest(&source_);
  }

  // No GetNativeSystemInfo: a 32-bit Windows.
  void Set32BitOS() {
    source_.findGetNativeSystemInfo = []() -> GetNativeSystemInfoFn { return nullptr; };
    SetOsInfoSourceForTest(&source_);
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
};
