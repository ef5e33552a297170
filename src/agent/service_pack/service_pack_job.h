// The client agent's service pack: a manifest named by the job, the
// executable it names, verified and started.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

// The service-pack steps of InstallVEXASP (logged under its name) for the
// manifest manifestName ("capatch.ini" or "caspatch.ini"), ending with its
// exit line. errorCode receives the failure's code and is left alone on
// success.
bool RunServicePackJob(const wchar_t* url1, const wchar_t* url2, const wchar_t* manifestName,
                       DWORD* errorCode);

// The launcher the job starts the executable with: the agent-management
// ExecFile (path, showWindow, wait, timeout, parameters).
using ServicePackStartFn = BOOL (*)(LPCWSTR path, WORD showWindow, DWORD wait, DWORD timeout,
                                    LPCWSTR parameters);

// Test only: starts the executable through start for the object's life, so
// that a test can look at the file at the moment of its start.
class ScopedServicePackStartForTest : ScopedOverride<ServicePackStartFn> {
 public:
  explicit ScopedServicePackStartForTest(ServicePackStartFn start);
};
