/*
 * Lists the terminal-services sessions through Wtsapi32 functions resolved at run time and picks
 * an active one. LP_GetActiveSessionID loads the library itself through the seam and scans to the
 * end, so it returns the last active session. GetCurrentActiveSessionId uses a module the caller
 * loaded and stops at the first active session. Both give the listed array to SessionList, which
 * frees it with the resolved WTSFreeMemory when the function returns.
 */
#include "process/session/active_session.h"

#include "platform/scoped_types.h"
#include "process/session/user_session_api.h"
#include "run/log/log.h"

namespace {

// The session list, freed through the resolved WTSFreeMemory.
class SessionList {
 public:
  // The free function must come from the same Wtsapi32 module that filled the list, and that
  // module must stay loaded until the object goes.
  explicit SessionList(WTSFreeMemoryFn freeMemory) : free_(freeMemory) {}
  ~SessionList() {
    // Frees only when the listing filled the pointer; a failed listing leaves it null and nothing
    // is freed.
    if (sessions_ != nullptr) free_(sessions_);
  }
  // Not copyable: two copies would free the same array twice.
  SessionList(const SessionList&) = delete;
  SessionList& operator=(const SessionList&) = delete;
  // Out-parameter for WTSEnumerateSessionsW; the array it receives belongs to this object from
  // then on.
  PWTS_SESSION_INFOW* address() { return &sessions_; }
  // No bounds check: callers keep index below the count the listing returned.
  const WTS_SESSION_INFOW& operator[](DWORD index) const { return sessions_[index]; }

 private:
  WTSFreeMemoryFn free_;
  PWTS_SESSION_INFOW sessions_ = nullptr;
};

// Keeps the log from reading a null session name.
LPCWSTR NameOf(const WTS_SESSION_INFOW& session) {
  return session.pWinStationName != nullptr ? session.pWinStationName : L"";
}

}  // namespace

DWORD LP_GetActiveSessionID() {
  LOG_INFO(L"Entry.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Exit.");
  // wtsapi is declared before sessions, so sessions is destroyed first and WTSFreeMemory runs
  // while Wtsapi32 is still loaded.
  ScopedLibrary wtsapi(CurrentUserSessionApi().loadSystemLibrary(L"Wtsapi32.dll"));
  if (!wtsapi) {
    LOG_ERROR(L"LoadLibrary(Wtsapi32.dll) failed error(%u)", ::GetLastError());
    return kNoActiveSession;
  }
  auto pfnWTSEnumerateSessionsW =
      ResolveSessionFunction<WTSEnumerateSessionsWFn>(wtsapi.get(), "WTSEnumerateSessionsW");
  auto pfnWTSFreeMemory = ResolveSessionFunction<WTSFreeMemoryFn>(wtsapi.get(), "WTSFreeMemory");
  if (pfnWTSEnumerateSessionsW == nullptr || pfnWTSFreeMemory == nullptr) {
    LOG_ERROR(L"GetProcAddress(WTSEnumerateSessions / WTSFreeMemory) failed error(%u)",
              ::GetLastError());
    return kNoActiveSession;
  }
  SessionList sessions(pfnWTSFreeMemory);
  DWORD count = 0;
  if (!pfnWTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, sessions.address(), &count)) {
    LOG_ERROR(L"WTSEnumerateSessions() failed error(%u)", ::GetLastError());
    return kNoActiveSession;
  }
  DWORD activeSession = kNoActiveSession;
  for (DWORD index = 0; index < count; ++index) {
    const WTS_SESSION_INFOW& session = sessions[index];
    LOG_INFO(L"Loop (%u), Session Name (%s), SessionID (%u), Session State (%d)", index,
             NameOf(session), session.SessionId, static_cast<int>(session.State));
    // No break: a later active session overwrites an earlier one, so the last one wins.
    if (session.State == WTSActive) {
      LOG_INFO(L"Session (%s) is Active session.", NameOf(session));
      activeSession = session.SessionId;
    }
  }
  return activeSession;
}

BOOL GetCurrentActiveSessionId(HMODULE wtsapi32, DWORD* sessionId) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (wtsapi32 == nullptr || sessionId == nullptr) {
    LOG_ERROR(L"\n\tInvalid parameters.");
    return FALSE;
  }
  auto pfnWTSEnumerateSessionsW =
      ResolveSessionFunction<WTSEnumerateSessionsWFn>(wtsapi32, "WTSEnumerateSessionsW");
  auto pfnWTSFreeMemory = ResolveSessionFunction<WTSFreeMemoryFn>(wtsapi32, "WTSFreeMemory");
  if (pfnWTSEnumerateSessionsW == nullptr || pfnWTSFreeMemory == nullptr) {
    LOG_ERROR(L"\n\tGetProcAddress(WTSEnumerateSessions/WTSFreeMemory) failed error(%u)",
              ::GetLastError());
    return FALSE;
  }
  SessionList sessions(pfnWTSFreeMemory);
  DWORD count = 0;
  if (!pfnWTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, sessions.address(), &count)) {
    LOG_ERROR(L"\n\tWTSEnumerateSessions() failed error(%u)", ::GetLastError());
    return FALSE;
  }
  LOG_INFO(L"WTSEnumerateSessions success. Count= %u", count);
  for (DWORD index = 0; index < count; ++index) {
    // Returns at the first active session in listing order. *sessionId is written only on this
    // path.
    if (sessions[index].State == WTSActive) {
      *sessionId = sessions[index].SessionId;
      LOG_INFO(L"Got active session.");
      return TRUE;
    }
  }
  LOG_ERROR(L"\n\tNo active session.");
  return FALSE;
}
