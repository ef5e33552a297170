/*
 * Restarts the local computer in one of two ways. One is InitiateSystemShutdownW, which needs the
 * shutdown privilege enabled on the process token. The other is launching the system folder's
 * shutdown.exe. The restart call and the program launch both go through CurrentRebootSystem, so a
 * test table can intercept them. Privilege lookup and adjustment always use the real API.
 */
#include "reboot/system_restart.h"

#include "platform/scoped_types.h"
#include "platform/system_folder.h"
#include "reboot/reboot_system.h"
#include "run/log/log.h"

namespace {

bool SetShutdownPrivilege(HANDLE token, bool enable) {
  TOKEN_PRIVILEGES privileges = {};
  // The LUID is written straight into the single entry handed to AdjustTokenPrivileges.
  if (!::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
    LOG_ERROR(L"LookupPrivilegeValue failed (Err -> %u)", ::GetLastError());
    return false;
  }
  privileges.PrivilegeCount = 1;
  // Attributes 0 disables the privilege. Only this one listed privilege changes.
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  ::SetLastError(ERROR_SUCCESS);
  ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  // ERROR_NOT_ALL_ASSIGNED comes with a TRUE result: only the last error tells.
  const DWORD error = ::GetLastError();
  if (error != ERROR_SUCCESS) {
    LOG_ERROR(L"AdjustTokenPrivileges failed (Err -> %u)", error);
    return false;
  }
  return true;
}

}  // namespace

bool MySystemShutdown() {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                          token.address())) {
    LOG_ERROR(L"OpenProcessToken failed (Err -> %u)", ::GetLastError());
    return false;
  }
  if (!SetShutdownPrivilege(token.get(), true)) return false;
  const bool initiated =
      CurrentRebootSystem().initiateSystemShutdown(nullptr, nullptr, 0, FALSE, TRUE) != FALSE;
  // Saved at once, because SetShutdownPrivilege below resets the last error.
  const DWORD error = ::GetLastError();
  // The privilege is held for the restart call only, whatever its outcome.
  SetShutdownPrivilege(token.get(), false);
  if (!initiated) LOG_ERROR(L"AdjustTokenPrivileges failed (Err -> %u)", error);
  return initiated;
}

bool GetShutdownProgramPath(LPWSTR path, DWORD size) {
  return GetSystemFilePath(L"shutdown.exe", path, size) != FALSE;
}

bool StartShutdownProgram(DWORD* error) {
  *error = ERROR_SUCCESS;
  wchar_t path[MAX_PATH] = {};
  if (!GetShutdownProgramPath(path, MAX_PATH)) {
    *error = ::GetLastError() != ERROR_SUCCESS ? ::GetLastError() : ERROR_PATH_NOT_FOUND;
    LOG_ERROR(L"System folder path of shutdown.exe not found. Error (%lu)", *error);
    return false;
  }
  DWORD exitCode = 0;
  // "/r" restarts and "/t 0" means no delay. SW_HIDE keeps the console window hidden. Wait 0 means
  // exitCode carries no program result.
  if (!CurrentRebootSystem().shellExecute(path, L"open", L"/r /t 0", SW_HIDE, 0, &exitCode)) {
    *error = ::GetLastError();
    return false;
  }
  return true;
}
