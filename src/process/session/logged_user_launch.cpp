/*
 * Starts a program as the logged-on user. It resolves the environment-block functions from
 * Userenv, then gets the user's token: from the explorer.exe process on Windows 2000, otherwise
 * through WTSQueryUserToken for the session LP_GetActiveSessionID picks. It then duplicates that
 * token into a primary token and passes it, with the resolved functions, to LaunchWithUserToken.
 * Each step logs its failure and returns FALSE. The libraries and handles are released by their
 * scoped holders.
 */
#include "process/session/logged_user_launch.h"

#include "platform/scoped_types.h"
#include "process/session/active_session.h"
#include "process/launch/process_id_lookup.h"
#include "process/session/user_session_api.h"
#include "process/session/user_token_launch.h"
#include "run/log/log.h"

namespace {

// Windows 2000: the token of the running shell.
bool OpenExplorerToken(ScopedHandle* token) {
  DWORD processId = 0;
  DWORD error = 0;
  if (!LP_GetProcesssID(L"explorer.exe", &processId, &error)) {
    LOG_ERROR(L"GetProcesssID failed error(%u)", error);
    return false;
  }
  // Opening the token needs query access only; PROCESS_ALL_ACCESS of newer
  // headers is refused by Windows 2000 and XP.
  ScopedHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
  if (!process) {
    LOG_ERROR(L"OpenProcess failed error(%u)", ::GetLastError());
    return false;
  }
  // TOKEN_DUPLICATE is needed for the DuplicateTokenEx call the caller makes with this token.
  if (!::OpenProcessToken(process.get(), TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY,
                          token->address())) {
    LOG_ERROR(L"OpenProcessToken failed error(%u)", ::GetLastError());
    return false;
  }
  return true;
}

// Elsewhere: the token of the user of the last active session.
bool QueryActiveSessionToken(ScopedHandle* token) {
  ScopedLibrary wtsapi(LoadSessionLibrary(__func__, L"", L"Wtsapi32.dll"));
  if (!wtsapi) return false;
  auto pfnWTSQueryUserToken =
      ResolveSessionFunction<WTSQueryUserTokenFn>(wtsapi.get(), "WTSQueryUserToken");
  if (pfnWTSQueryUserToken == nullptr) {
    LOG_ERROR(L"GetProcAddress(WTSQueryUserToken) failed error(%u)", ::GetLastError());
    return false;
  }
  // The last active session in listing order is used. A failure shows only as kNoActiveSession,
  // with no code of its own.
  DWORD sessionId = LP_GetActiveSessionID();
  if (sessionId == kNoActiveSession) {
    LOG_ERROR(L"pfnWTSGetActiveConsoleSessionId() failed error(%u)", ::GetLastError());
    return false;
  }
  if (!pfnWTSQueryUserToken(sessionId, token->address())) {
    LOG_ERROR(L"WTSQueryUserToken() failed for sessionid(%u) error(%u)", sessionId,
              ::GetLastError());
    return false;
  }
  return true;
}

}  // namespace

BOOL LP_CreateProcessInContextOfLogedUser(LPCWSTR commandLine, DWORD wait, DWORD* exitCode) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // Both pointers are required; wait is passed on as it is.
  if (commandLine == nullptr || exitCode == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return FALSE;
  }
  // Userenv stays loaded until the function returns, because the resolved environment functions
  // live in it and LaunchWithUserToken calls them.
  ScopedLibrary userenv(LoadSessionLibrary(__func__, L"", L"Userenv.dll"));
  if (!userenv) return FALSE;
  UserLaunchFunctions functions = {};
  functions.pfnCreateEnvironmentBlock =
      ResolveSessionFunction<CreateEnvironmentBlockFn>(userenv.get(), "CreateEnvironmentBlock");
  functions.pfnDestroyEnvironmentBlock =
      ResolveSessionFunction<DestroyEnvironmentBlockFn>(userenv.get(), "DestroyEnvironmentBlock");
  if (functions.pfnCreateEnvironmentBlock == nullptr ||
      functions.pfnDestroyEnvironmentBlock == nullptr) {
    LOG_ERROR(L"GetProcAddress(CreateEnvironmentBlock or DestroyEnvironmentBlock) failed error(%u)",
              ::GetLastError());
    return FALSE;
  }

  ScopedHandle userToken;
  // isWindows2000 comes from the seam, so a test can force either branch.
  bool haveToken = CurrentUserSessionApi().isWindows2000() ? OpenExplorerToken(&userToken)
                                                           : QueryActiveSessionToken(&userToken);
  if (!haveToken) return FALSE;

  ScopedLibrary advapi;
  UserTokenFunctions tokens = {};
  // advapi receives the library that holds the token functions and is held until the end, so those
  // functions stay callable through the launch.
  if (!LoadUserTokenFunctions(__func__, L"", &advapi, &functions, &tokens)) return FALSE;

  // The session's own token as it is: never its elevated linked half, which
  // would run the program (and whatever takes it over in the user's
  // session) with the administrator's full rights without asking.
  ScopedHandle primaryToken;
  // TokenPrimary turns the session token into a primary token, the kind a process is started with.
  // MAXIMUM_ALLOWED asks for whatever access the caller can get.
  if (!tokens.pfnDuplicateTokenEx(userToken.get(), MAXIMUM_ALLOWED, nullptr, SecurityIdentification,
                                  TokenPrimary, primaryToken.address())) {
    LOG_ERROR(L"DuplicateTokenEx() failed error(%u)", ::GetLastError());
    return FALSE;
  }
  // The original token is closed as soon as the duplicate exists; only the primary token stays
  // open through the launch.
  userToken.reset();

  if (!LaunchWithUserToken(__func__, L"", functions, primaryToken.get(), commandLine, wait,
                           exitCode)) {
    return FALSE;
  }
  return TRUE;
}
