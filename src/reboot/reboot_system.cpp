#include "reboot/reboot_system.h"

#include "platform/os_version.h"
#include "process/shell_exec.h"
#include "run/log.h"

namespace {

UINT RealGetWindowsDirectory(LPWSTR folder, UINT size) {
  return ::GetWindowsDirectoryW(folder, size);
}

void RealSleep(DWORD milliseconds) { ::Sleep(milliseconds); }

BOOL RealInitiateSystemShutdown(LPWSTR machine, LPWSTR message, DWORD timeout,
                                BOOL forceAppsClosed, BOOL rebootAfterShutdown) {
  return ::InitiateSystemShutdownW(machine, message, timeout, forceAppsClosed,
                                   rebootAfterShutdown);
}

// CALL SITE: stopping the client agent's service before a restart.
// StopCurrentVersionCAService (the agent service module) is not part of the
// build yet; until it is, this reports failure and the restart goes on.
BOOL StopAgentServiceBeforeRestart() {
  LOG_WARN(L"StopCurrentVersionCAService is not available.");
  ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return FALSE;
}

const RebootSystem kRealSystem = {IsNTPlatform,
                                  RealGetWindowsDirectory,
                                  RealSleep,
                                  RealInitiateSystemShutdown,
                                  MyShellExec,
                                  StopAgentServiceBeforeRestart};

const RebootSystem* g_system = &kRealSystem;

}  // namespace

const RebootSystem& CurrentRebootSystem() { return *g_system; }

const RebootSystem& RealRebootSystem() { return kRealSystem; }

void SetRebootSystemForTest(const RebootSystem* system) {
  g_system = system != nullptr ? system : &kRealSystem;
}
