// Whether a complete, verified protection-product build is already in the
// program folder's build\ folder, as buildinf.ini in the config folder says.
#pragma once

#include <windows.h>

#include <cstddef>

enum : int {
  BUILD_INCONSISTENT = -1,  // the build is there but its files do not match buildinf.ini
  BUILD_NOT_AVAILABLE = 0,  // no build to use: download one
  BUILD_AVAILABLE = 1,      // a complete, consistent build is present
};

// Checks build\vexadef.ini, clean.exe and the build file it names in the
// program folder against the expected CRC-32 values. The build file name
// goes to buildName (buildNameSize characters) as soon as the manifest is
// read, before the file checks; a name that does not fit fails the check.
BOOL CheckRequiredFilesConsistency(DWORD buildChecksum, DWORD cleanChecksum, wchar_t* buildName,
                                   size_t buildNameSize);

// BUILD_AVAILABLE, BUILD_NOT_AVAILABLE or BUILD_INCONSISTENT. buildName as
// for CheckRequiredFilesConsistency.
int IsBuildAvailable(wchar_t* buildName, size_t buildNameSize);
