/*
 * Replaces the WTS session functions of a UserSessionApi so that the caller's own session looks
 * like the only, active one. OwnSessionAsActive fills the shared static g_session and returns a
 * loader, a resolver and a version check. Resolve answers the two session names with local
 * functions and all other names through GetProcAddress. OwnSessionAsActive must run before the
 * enumeration is used.
 */
#include "support/own_session.h"

#include <windows.h>
#include <wtsapi32.h>

#include <cstring>
#include <string>

namespace {

WTS_SESSION_INFOW g_session = {};

BOOL WINAPI EnumerateOwnSession(HANDLE, DWORD, DWORD, PWTS_SESSION_INFOW* sessions, DWORD* count) {
  *sessions = &g_session;
  *count = 1;
  return TRUE;
}
// The enumeration hands out static g_session, which must not be freed.
void WINAPI FreeNothing(PVOID) {}

HMODULE LoadSystemLibrary(LPCWSTR fileName) {
  wchar_t path[MAX_PATH] = {};
  ::GetSystemDirectoryW(path, MAX_PATH);
  return ::LoadLibraryW((std::wstring(path) + L"\\" + fileName).c_str());
}
FARPROC Resolve(HMODULE module, LPCSTR name) {
  if (std::strcmp(name, "WTSEnumerateSessionsW") == 0) {
    return reinterpret_cast<FARPROC>(EnumerateOwnSession);
  }
  if (std::strcmp(name, "WTSFreeMemory") == 0) return reinterpret_cast<FARPROC>(FreeNothing);
  return ::GetProcAddress(module, name);
}
bool NotWindows2000() { return false; }

}  // namespace

UserSessionApi OwnSessionAsActive() {
  // Stays 1 if ProcessIdToSessionId fails.
  DWORD session = 1;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  g_session.SessionId = session;
  g_session.pWinStationName = const_cast<LPWSTR>(L"Console");
  g_session.State = WTSActive;
  return {LoadSystemLibrary, Resolve, NotWindows2000};
}
