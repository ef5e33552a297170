// The protection product job: guard, build (present, moved from the
// all-users profile or downloaded), installation folder, installer run and
// post-install actions, with the error-number INI, the install-action list
// and the status record written on the way.
#pragma once

#include <windows.h>
#include "run/report/error_codes.h"

// Longest URL the driver takes (characters, without the terminator).
constexpr size_t kDriverUrlMax = 511;

// Installs the protection product from url1 (falling back to url2), or,
// with noUrl set, from the build already in the program folder (the URLs
// are then neither checked nor used). True when the installer ran and its
// post-install actions succeeded, or a minor upgrade was applied.
bool CorvaneInstaller(const wchar_t* url1, const wchar_t* url2, DWORD noUrl, DWORD* errorCode);
