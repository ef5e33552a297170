#include "run/log/log_startup.h"

#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "run/log/log.h"
#include "run/log/log_folder.h"

namespace {

const wchar_t kFallbackFolder[] = L"c:\\";
const wchar_t kFallbackLogFolder[] = L"c:\\EventLog";

}  // namespace

void InitializeLogging() {
  wchar_t folder[MAX_PATH] = {};
  const bool inProgramFolder = GetModulePath(folder) != FALSE;
  if (!inProgramFolder) CopyWide(folder, MAX_PATH, kFallbackFolder);

  wchar_t logPath[MAX_PATH] = {};
  wchar_t backupPath[MAX_PATH] = {};
  bool pathsFit = JoinPath(logPath, MAX_PATH, folder, L"EventLog\\vexabldn.log") &&
                  JoinPath(backupPath, MAX_PATH, folder, L"EventLog\\vexabldn.bak");
  // Any user may make "c:\EventLog": the log goes there only when it is a
  // real folder of a trusted owner; otherwise the program logs nothing.
  if (!inProgramFolder && !IsTrustedLogFolder(kFallbackLogFolder)) pathsFit = false;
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
