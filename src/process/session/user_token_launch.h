// The last step both user-session launchers share: start a command line with
// a primary token on the interactive desktop, with the user's environment.
#pragma once

#include <windows.h>

#include "platform/scoped_types.h"
#include "process/session/user_session_api.h"

struct UserLaunchFunctions {
  CreateEnvironmentBlockFn pfnCreateEnvironmentBlock;
  DestroyEnvironmentBlockFn pfnDestroyEnvironmentBlock;
  CreateProcessAsUserWFn pfnCreateProcessAsUserW;
};

// Builds the token's environment block (without it: null environment and no
// Unicode flag), creates the process on "winsta0\default" with
// CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, waits without limit when wait is
// 1, and reads the exit code (0 when it cannot be read). Failures are logged
// under caller with messagePrefix in front. True when the process was created.
BOOL LaunchWithUserToken(const char* caller, LPCWSTR messagePrefix,
                         const UserLaunchFunctions& functions, HANDLE primaryToken,
                         LPCWSTR commandLine, DWORD wait, DWORD* exitCode);

// A library loaded through the seam, logged under caller when it fails.
HMODULE LoadSessionLibrary(const char* caller, LPCWSTR messagePrefix, LPCWSTR fileName);

// The token calls both launchers make before the launch.
struct UserTokenFunctions {
  GetTokenInformationFn pfnGetTokenInformation;
  DuplicateTokenExFn pfnDuplicateTokenEx;
};

// Loads "Advapi32.dll" through the seam into advapi and resolves
// CreateProcessAsUserW (into launch), GetTokenInformation and
// DuplicateTokenEx. Failures are logged under caller with messagePrefix.
bool LoadUserTokenFunctions(const char* caller, LPCWSTR messagePrefix, ScopedLibrary* advapi,
                            UserLaunchFunctions* launch, UserTokenFunctions* tokens);
