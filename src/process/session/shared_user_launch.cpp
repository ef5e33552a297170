/*
 * Starts a program as the logged-on user, always through terminal services. It resolves the
 * environment functions from Userenv, then loads Wtsapi32 and resolves WTSQueryUserToken.
 * GetCurrentActiveSessionId finds the first active session on that same module, and
 * WTSQueryUserToken gets its user token. The token is duplicated as a primary token and handed to
 * LaunchWithUserToken. There is no Windows 2000 branch, and messages carry kPrefix, which is also
 * passed to the shared helpers.
 */
#include "process/session/shared_user_launch.h"

#include "platform/scoped_types.h"
#include "process/session/active_session.h"
#include "process/session/user_session_api.h"
#include "process/session/user_token_launch.h"
#include "run/log/log.h"

namespace {

// Newline and tab put in front of the shared helpers' messages, matching the messages written
// here.
constexpr wchar_t kPrefix[] = L"\n\t";

}  // namespace

BOOL CreateProcessInContextOfLogedUser(LPCWSTR commandLine, DWORD wait, DWORD* exitCode) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (commandLine == nullptr || exitCode == nullptr) {
    LOG_ERROR(L"\n\tInvalid Parameters.");
    return FALSE;
  }
  // Only checks that kernel32 is loaded; the handle is neither kept nor used.
  if (::GetModuleHandleW(L"kernel32.dll") == nullptr) {
    LOG_ERROR(L"\n\tGetModuleHandle(kernel32.dll) failed error(%u)", ::GetLastError());
    return FALSE;
  }
  ScopedLibrary userenv(LoadSessionLibrary(__func__, kPrefix, L"Userenv.dll"));
  if (!userenv) return FALSE;
  UserLaunchFunctions functions = {};
  functions.pfnCreateEnvironmentBlock =
      ResolveSessionFunction<CreateEnvironmentBlockFn>(userenv.get(), "CreateEnvironmentBlock");
  functions.pfnDestroyEnvironmentBlock =
      ResolveSessionFunction<DestroyEnvironmentBlockFn>(userenv.get(), "DestroyEnvironmentBlock");
  if (functions.pfnCreateEnvironmentBlock == nullptr ||
      functions.pfnDestroyEnvironmentBlock == nullptr) {
    LOG_ERROR(
        L"\n\tGetProcAddress(CreateEnvironmentBlock or DestroyEnvironmentBlock) failed error(%u)",
        ::GetLastError());
    return FALSE;
  }

  // wtsapi stays loaded while GetCurrentActiveSessionId resolves and calls its functions, and
  // until the function returns.
  ScopedLibrary wtsapi(LoadSessionLibrary(__func__, kPrefix, L"Wtsapi32.dll"));
  if (!wtsapi) return FALSE;
  auto pfnWTSQueryUserToken =
      ResolveSessionFunction<WTSQueryUserTokenFn>(wtsapi.get(), "WTSQueryUserToken");
  if (pfnWTSQueryUserToken == nullptr) {
    LOG_ERROR(L"\n\tGetProcAddress(WTSQueryUserToken) failed error(%u)", ::GetLastError());
    return FALSE;
  }
  DWORD sessionId = 0;
  // Passing the module already loaded means the session search and the token query use the same
  // Wtsapi32.
  if (!GetCurrentActiveSessionId(wtsapi.get(), &sessionId)) {
    LOG_ERROR(L"GetCurrentActiveSessionId failed");
    return FALSE;
  }
  ScopedHandle userToken;
  if (!pfnWTSQueryUserToken(sessionId, userToken.address())) {
    LOG_ERROR(L"\n\tWTSQueryUserToken() failed for sessionid(%u) error(%u)", sessionId,
              ::GetLastError());
    return FALSE;
  }

  ScopedLibrary advapi;
  UserTokenFunctions tokens = {};
  if (!LoadUserTokenFunctions(__func__, kPrefix, &advapi, &functions, &tokens)) return FALSE;

  // The session's own token as it is, never its elevated linked half.
  ScopedHandle primaryToken;
  if (!tokens.pfnDuplicateTokenEx(userToken.get(), MAXIMUM_ALLOWED, nullptr, SecurityIdentification,
                                  TokenPrimary, primaryToken.address())) {
    LOG_ERROR(L"\n\tDuplicateTokenEx() failed error(%u)", ::GetLastError());
    return FALSE;
  }
  // The session token is closed once the primary duplicate exists.
  userToken.reset();

  if (!LaunchWithUserToken(__func__, kPrefix, functions, primaryToken.get(), commandLine, wait,
                           exitCode)) {
    return FALSE;
  }
  return TRUE;
}
