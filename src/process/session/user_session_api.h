// How the user-session launchers reach the system functions they resolve at
// run time (terminal services, user environment, token and process-status
// calls) and the Windows 2000 test. One small seam: tests replace it to
// drive every branch; production uses the real system.
#pragma once

#include <windows.h>
#include <wtsapi32.h>

#include "platform/scoped_override.h"

struct UserSessionApi {
  // Loads a system library by its full path in the system folder.
  HMODULE (*loadSystemLibrary)(LPCWSTR fileName);
  // GetProcAddress.
  FARPROC (*resolveFunction)(HMODULE module, LPCSTR name);
  bool (*isWindows2000)();
};

// The seam in force.
const UserSessionApi& CurrentUserSessionApi();

// Test only: while the object lives the seam is api (null: the real one);
// when it goes, the seam in force before comes back. The record must outlive
// the object.
class ScopedUserSessionApiForTest : ScopedOverride<const UserSessionApi*> {
 public:
  explicit ScopedUserSessionApiForTest(const UserSessionApi* api);
};

// Signatures of the functions resolved at run time.
using CreateEnvironmentBlockFn = BOOL(WINAPI*)(LPVOID* environment, HANDLE token, BOOL inherit);
using DestroyEnvironmentBlockFn = BOOL(WINAPI*)(LPVOID environment);
using WTSQueryUserTokenFn = BOOL(WINAPI*)(ULONG sessionId, PHANDLE token);
using WTSEnumerateSessionsWFn = BOOL(WINAPI*)(HANDLE server, DWORD reserved, DWORD version,
                                              PWTS_SESSION_INFOW* sessions, DWORD* count);
using WTSFreeMemoryFn = void(WINAPI*)(PVOID memory);
using CreateProcessAsUserWFn = BOOL(WINAPI*)(
    HANDLE token, LPCWSTR applicationName, LPWSTR commandLine,
    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
    LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation);
using GetTokenInformationFn = BOOL(WINAPI*)(HANDLE token, TOKEN_INFORMATION_CLASS infoClass,
                                            LPVOID info, DWORD length, PDWORD returnLength);
using DuplicateTokenExFn = BOOL(WINAPI*)(HANDLE token, DWORD access,
                                         LPSECURITY_ATTRIBUTES attributes,
                                         SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type,
                                         PHANDLE newToken);
using EnumProcessesFn = BOOL(WINAPI*)(DWORD* processIds, DWORD size, DWORD* used);
using EnumProcessModulesFn = BOOL(WINAPI*)(HANDLE process, HMODULE* modules, DWORD size,
                                           DWORD* needed);
using GetModuleFileNameExWFn = DWORD(WINAPI*)(HANDLE process, HMODULE module, LPWSTR name,
                                              DWORD size);

// Resolves name from module through the seam, typed.
template <typename Fn>
Fn ResolveSessionFunction(HMODULE module, LPCSTR name) {
  return reinterpret_cast<Fn>(CurrentUserSessionApi().resolveFunction(module, name));
}
