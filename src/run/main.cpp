#include <windows.h>

#include <cstdlib>

#include "run/log.h"
#include "run/log_startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  InitializeLogging();

  SYSTEMTIME now = {};
  ::GetLocalTime(&now);
  LOG_INFO(L"Starting VEXABLDN on (%d-%d-%d)\r\n", now.wDay, now.wMonth, now.wYear);
  LOG_INFO(L"Cmdline arg cnt => (%d)", __argc);

  // The installation jobs are not part of this build yet: nothing is done.
  return 0;
}
