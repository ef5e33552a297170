// Looking for a running program of the suite (e.g. "aguninst.exe") and
// waiting for it. Any user can start a program under any name, so a running
// process counts only when its image is the file the caller names by its
// full path (in the folder where the suite keeps it) and its owner is a
// trusted account; every wait is bounded.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "platform/scoped_override.h"

// The bound of a wait for an agent uninstaller: generous, but a hung or
// stalled uninstaller no longer holds the job for ever.
constexpr DWORD kUninstallerWaitLimit = 30 * 60 * 1000;

// How a wait ended.
enum class ProcessWaitResult {
  kNotRunning,  // no trusted process of that path was running
  kExited,      // it exited within the bound
  kTimedOut,    // the bound ran out: the process still runs, the caller goes on
  kFailed,      // the process list or the wait failed (logged with its error)
};

// True when a running process's image is imagePath (a full path; compared
// without regard to case, both taken as full long names) and its owner is a
// trusted account (process/security/admin_only_access.h: LocalSystem,
// Administrators, TrustedInstaller, the program's own account): the user of
// its token, or its token's default owner (an elevated administrator's is
// Administrators), or it was started by a running instance of this program
// (the same image as this process, run by a trusted account, started before
// it), as the message programs in the user's session are. A process of that
// file name elsewhere, or of another owner, is logged and does not count.
// The first entry of the process list is never compared.
bool IsProcessRunning(LPCWSTR imagePath);

// Waits at most timeout milliseconds for the first running process that
// IsProcessRunning counts for one of the count paths; returns at once when
// none runs. When the bound runs out the process is left running and the
// time-out is logged.
ProcessWaitResult WaitForRunningProcessToExit(const LPCWSTR* imagePaths, size_t count,
                                              DWORD timeout);

// Waits at most timeout milliseconds for a process this program started
// (its handle); name is for the log.
ProcessWaitResult WaitForStartedProcessToExit(HANDLE process, LPCWSTR name, DWORD timeout);

// Reads the string SIDs of the user and of the default owner of a process's
// token; returns a Win32 error.
using ReadProcessOwnersFn = DWORD (*)(HANDLE process, std::wstring* user, std::wstring* owner);

// Test seam: while the object lives, the owners of a running process are read
// through read instead of its token (null: the real token), so that a test
// can give a process another account; under Wine every process runs as the
// one user the program runs as. The previous reader comes back when the
// object goes.
class ScopedProcessOwnersForTest : ScopedOverride<ReadProcessOwnersFn> {
 public:
  explicit ScopedProcessOwnersForTest(ReadProcessOwnersFn read);
};
