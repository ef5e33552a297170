#include <windows.h>

#include <cstdlib>

#include "platform/library_load.h"
#include "process/trust/signature_policy.h"
#include "run/entry/command_line.h"
#include "run/entry/jobs.h"
#include "run/log/log.h"
#include "run/log/log_startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  // Before anything is loaded at run time: libraries only from the system
  // folder and the program folder, never the current folder or the PATH.
  DWORD searchError = ERROR_SUCCESS;
  const bool searchRestricted = RestrictLibrarySearch(&searchError);
  InitializeLogging();
  if (!searchRestricted) {
    LOG_ERROR(L"Restricting the library search failed - errorcode(%lu).",
              static_cast<unsigned long>(searchError));
  }

  SYSTEMTIME now = {};
  ::GetLocalTime(&now);
  LOG_INFO(L"Starting VEXABLDN on (%d-%d-%d)\r\n", now.wDay, now.wMonth, now.wYear);
  LOG_INFO(L"Cmdline arg cnt => (%d)", __argc);
  LogSignaturePolicy(ReadSignaturePolicy());

  CommandLine commandLine;
  if (__wargv == nullptr || !ParseCommandLine(__argc, __wargv, &commandLine)) return 0;
  return RunRequestedJob(commandLine);
}
