#include <windows.h>

#include <cstdlib>

#include "process/trust/signature_policy.h"
#include "run/entry/command_line.h"
#include "run/entry/jobs.h"
#include "run/log/log.h"
#include "run/log/log_startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  InitializeLogging();

  SYSTEMTIME now = {};
  ::GetLocalTime(&now);
  LOG_INFO(L"Starting VEXABLDN on (%d-%d-%d)\r\n", now.wDay, now.wMonth, now.wYear);
  LOG_INFO(L"Cmdline arg cnt => (%d)", __argc);
  LogSignaturePolicy(ReadSignaturePolicy());

  CommandLine commandLine;
  if (__wargv == nullptr || !ParseCommandLine(__argc, __wargv, &commandLine)) return 0;
  return RunRequestedJob(commandLine);
}
