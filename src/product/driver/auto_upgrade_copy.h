// The automatic upgrade: the client agent leaves the new build and its
// manifest in the product's all-users profile folder, and the driver moves
// them into the program folder's build folder instead of downloading. A step
// of the driver, logged under its name.
#pragma once

#include <windows.h>

#include <cstddef>

// The setup file's name in the profile folder, and the name it keeps when
// the moved manifest names none.
constexpr wchar_t kAutoUpgradeSetupName[] = L"CVNTDESK.EXE";

// Moves the profile folder's "vexadef.ini" and "CVNTDESK.EXE" into build\.
// The destination setup file takes the name the manifest gives (buildName
// receives it, buildNameSize characters). False, with nothing of the setup
// file moved, when any step fails; the caller then downloads the build.
bool CopyAutoUpgradeBuild(wchar_t* buildName, size_t buildNameSize);
