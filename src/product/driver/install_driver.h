// The protection product job: guard, build (present, moved from the
// all-users profile or downloaded), installation folder, installer run and
// post-install actions, with the error-number INI, the install-action list
// and the status record written on the way.
#pragma once

#include <windows.h>

// Error codes of the driver itself.
enum : DWORD {
  DRIVER_INVALID_PARAMETERS = 500,
  DRIVER_ALREADY_RUNNING = 501,
  DRIVER_REBOOT_PENDING = 502,
  DRIVER_GUARD_NOT_CREATED = 503,
  DRIVER_PROGRAM_FOLDER_UNKNOWN = 504,
  DRIVER_INSTALL_FOLDER_UNKNOWN = 505,
  DRIVER_BUILD_INCONSISTENT = 507,
  DRIVER_DOWNLOAD_FAILED = 525,
};

// Longest URL the driver takes (characters, without the terminator).
constexpr size_t kDriverUrlMax = 511;

// Installs the protection product from url1 (falling back to url2), or,
// with noUrl set, from the build already in the program folder (the URLs
// are then neither checked nor used). True when the installer ran and its
// post-install actions succeeded, or a minor upgrade was applied.
bool CorvaneInstaller(const wchar_t* url1, const wchar_t* url2, DWORD noUrl, DWORD* errorCode);
