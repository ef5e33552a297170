// The system calls of the reboot functions that a test must never make for
// real (restarts, the five-minute pause, stopping the agent's service), the
// platform facts of the 9x replace-on-reboot path and the running-instance
// test of the message program. Production uses the
// real system; tests put a recording stand-in in its place.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

struct RebootSystem {
  // IsNTPlatform.
  bool (*isNTPlatform)();
  // GetWindowsDirectoryW: the folder of "wininit.ini".
  UINT (*getWindowsDirectory)(LPWSTR folder, UINT size);
  // The pause before the automatic restart of an automatic major upgrade.
  void (*sleep)(DWORD milliseconds);
  using InitiateSystemShutdownFn = BOOL (*)(LPWSTR machine, LPWSTR message, DWORD timeout,
                                            BOOL forceAppsClosed, BOOL rebootAfterShutdown);
  using ShellExecuteFn = BOOL (*)(LPCWSTR file, LPCWSTR verb, LPCWSTR parameters, int showWindow,
                                  DWORD wait, DWORD* exitCode);

  // InitiateSystemShutdownW.
  InitiateSystemShutdownFn initiateSystemShutdown;
  // MyShellExec: starts the system's "shutdown.exe".
  ShellExecuteFn shellExecute;
  // StopCurrentVersionCAService.
  BOOL (*stopAgentService)();
  // IsProcessRunning: is the message program of that full path already
  // showing, run by a trusted account? Tests that share the computer with
  // other tests' message programs answer it themselves.
  bool (*isProcessRunning)(LPCWSTR imagePath);
};

// The record in force.
const RebootSystem& CurrentRebootSystem();

// The real system, for a test that replaces some entries only.
const RebootSystem& RealRebootSystem();

// Test only: while the object lives the record is system (null: the real
// system); when it goes, the record in force before comes back. The record
// must outlive the object.
class ScopedRebootSystemForTest : ScopedOverride<const RebootSystem*> {
 public:
  explicit ScopedRebootSystemForTest(const RebootSystem* system);
};
