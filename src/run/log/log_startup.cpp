#include "run/log/log_startup.h"

#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "run/log/log.h"

void InitializeLogging() {
  wchar_t folder[MAX_PATH] = {};
  if (!GetModulePath(folder)) CopyWide(folder, MAX_PATH, L"c:\\");

  wchar_t logPath[MAX_PATH] = {};
  wchar_t backupPath[MAX_PATH] = {};
  bool pathsFit = JoinPath(logPath, MAX_PATH, folder, L"EventLog\\vexabldn.log") &&
                  JoinPath(backupPath, MAX_PATH, folder, L"EventLog\\vexabldn.bak");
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
