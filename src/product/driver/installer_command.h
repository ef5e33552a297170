// The product setup's path and arguments, as the install driver starts it.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr size_t kInstallerArgumentsSize = 512;

// installerPath (MAX_PATH) := program folder + "build\" + build name;
// arguments (kInstallerArgumentsSize) := "\"<installation folder>\\\\\\\"": the
// folder ends in a backslash, so the arguments end in four backslashes and a
// double quote. Either too long (or an argument missing) fails and leaves
// both empty: a path or argument is refused, never cut.
bool BuildInstallerCommand(const wchar_t* programFolder, const wchar_t* buildName,
                           const wchar_t* installFolder, wchar_t* installerPath,
                           wchar_t* arguments);
