/*
 * Holds the table of real system calls for the reboot code and a pointer to the table in force,
 * which CurrentRebootSystem dereferences on every call. ScopedRebootSystemForTest swaps that
 * pointer for its lifetime through ScopedOverride, so code that goes through CurrentRebootSystem
 * reaches the test table instead of Windows.
 */
#include "reboot/reboot_system.h"

#include "platform/os_version.h"
#include "process/agents/current_agent_stop.h"
#include "process/launch/process_name.h"
#include "process/launch/shell_exec.h"

namespace {

UINT RealGetWindowsDirectory(LPWSTR folder, UINT size) {
  return ::GetWindowsDirectoryW(folder, size);
}

void RealSleep(DWORD milliseconds) { ::Sleep(milliseconds); }

BOOL RealInitiateSystemShutdown(LPWSTR machine, LPWSTR message, DWORD timeout, BOOL forceAppsClosed,
                                BOOL rebootAfterShutdown) {
  return ::InitiateSystemShutdownW(machine, message, timeout, forceAppsClosed, rebootAfterShutdown);
}

// Converts the bool result to BOOL to match the stopAgentService signature.
BOOL StopAgentServiceBeforeRestart() { return StopCurrentVersionCAService() ? TRUE : FALSE; }

// Aggregate initialisation is positional, so these entries must follow RebootSystem's field order.
const RebootSystem kRealSystem = {
    IsNTPlatform, RealGetWindowsDirectory,       RealSleep,       RealInitiateSystemShutdown,
    MyShellExec,  StopAgentServiceBeforeRestart, IsProcessRunning};

const RebootSystem* g_system = &kRealSystem;

}  // namespace

const RebootSystem& CurrentRebootSystem() { return *g_system; }

const RebootSystem& RealRebootSystem() { return kRealSystem; }

// A null argument installs the real table, so CurrentRebootSystem never dereferences null.
ScopedRebootSystemForTest::ScopedRebootSystemForTest(const RebootSystem* system)
    : ScopedOverride(g_system, system != nullptr ? system : &kRealSystem) {}
