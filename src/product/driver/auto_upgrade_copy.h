// The automatic upgrade: the client agent leaves the new build and its
// manifest in the suite's all-users profile folder, and the driver copies
// them into the program folder's build folder instead of downloading. The
// program runs as SYSTEM and that folder may be within reach of other
// accounts, so the build is used only when the folder and both files can be
// changed by the system's own accounts alone, and only once the copied setup
// matches the copied manifest. A step of the driver, logged under its name.
#pragma once

#include <windows.h>

#include <cstddef>

// The setup file's name in the profile folder, and the name it keeps when
// the manifest names none.
constexpr wchar_t kAutoUpgradeSetupName[] = L"CVNTDESK.EXE";

// Copies the profile folder's "vexadef.ini" and "CVNTDESK.EXE" into build\,
// the setup under the name the manifest gives (buildName receives it,
// buildNameSize characters), and deletes the two from the profile folder
// (a failed deletion is only logged). The folder and both files are held
// from their checks until the copies are verified: their owner must be a
// trusted account and their DACL must let no other account change them
// (CheckAdminOnlyAccess), and the copied setup must have the length and MD5
// the copied manifest gives. The copies take the build folder's inherited
// access list, not the profile's. False when any step fails, with why in the
// log, nothing of the copy left in build\ and the profile folder untouched;
// the caller then downloads the build.
bool CopyAutoUpgradeBuild(wchar_t* buildName, size_t buildNameSize);
