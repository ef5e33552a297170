#include "run/log_startup.h"

#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "run/log.h"

void InitializeLogging() {
  wchar_t folder[MAX_PATH] = {};
  if (!GetModulePath(folder)) CopyWide(folder, MAX_PATH, L"c:\\");
  AppendBackslash(folder, MAX_PATH);

  wchar_t logPath[MAX_PATH] = {};
  wchar_t backupPath[MAX_PATH] = {};
  bool pathsFit = CopyWide(logPath, MAX_PATH, folder) &&
                  AppendWide(logPath, MAX_PATH, L"EventLog\\vexabldn.log") &&
                  CopyWide(backupPath, MAX_PATH, folder) &&
                  AppendWide(backupPath, MAX_PATH, L"EventLog\\vexabldn.bak");
  // An empty log path makes WriteLog write nothing, so paths that do not fit turn logging off.
  if (!pathsFit) {
    logPath[0] = L'\0';
    backupPath[0] = L'\0';
  }

  DWORD levelMask = 0;
  DWORD sizeLimit = 0;
  if (!ReadLogConfig(&levelMask, &sizeLimit)) {
    levelMask = kFallbackLogLevelMask;
    sizeLimit = kFallbackLogSizeLimit;
  }
  SetLogSettings(logPath, backupPath, levelMask, sizeLimit);
}
