#include "agent/relay_minor/relay_upgrade.h"

#include <cwchar>
#include <string>

#include "platform/plain_file_name.h"
#include "agent/relay_minor/relay_minor_calls.h"
#include "download/download_library.h"
#include "platform/module_path.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "process/guard/guard_event.h"
#include "process/guard/guard_name.h"
#include "process/guard/single_instance.h"
#include "process/trust/held_file.h"
#include "process/trust/signature_gate.h"
#include "reboot/reboot_required.h"
#include "run/log/log.h"

namespace {

const char kLogFunction[] = "InstallVEXASP";

// Longest server URL taken; a longer one is refused rather than cut.
constexpr size_t kRelayUrlMax = MAX_PATH - 1;
// The agent-management ExecFile holds the path and the command line in
// MAX_PATH characters each.
constexpr size_t kCommandSize = MAX_PATH;

bool IsUsableUrl(const wchar_t* url) { return std::wcslen(url) <= kRelayUrlMax; }

std::wstring FolderUrl(const wchar_t* url) {
  std::wstring copy(url);
  if (copy.empty() || copy.back() != L'/') copy += L'/';
  return copy;
}

}  // namespace

bool BuildRelaySetupCommand(const wchar_t* setupPath, wchar_t* command, size_t size) {
  if (setupPath == nullptr || command == nullptr || size == 0) return false;
  // Unquoted, a path with a blank would let CreateProcess run a program named
  // after the text before the blank.
  const wchar_t* format =
      std::wcschr(setupPath, L' ') != nullptr ? L"\"%s\" /silent" : L"%s /silent";
  if (FormatWide(command, size, format, setupPath) < 0) {
    command[0] = L'\0';
    return false;
  }
  return true;
}

bool UpgradeRpClient(const wchar_t* url1, const wchar_t* url2, DWORD* errorCode) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (url1 == nullptr || url2 == nullptr || !IsUsableUrl(url1) || !IsUsableUrl(url2)) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  const std::wstring firstUrl = FolderUrl(url1);
  const std::wstring secondUrl = FolderUrl(url2);

  if (IsAlreadyRunning(GuardEventName())) {
    LOG_ERROR(L"CV Installation is already in progress.");
    return false;
  }
  if (IsRebootRequired()) {
    LOG_ERROR(L"Machine is not rebooted since last Inst / UnInst.");
    return false;
  }
  ScopedGuardEvent guard;  // destroyed on every way out
  if (!guard.Create(GuardEventName())) {
    if (guard.heldByAnother()) {  // another installation created it first
      LOG_ERROR(L"CV Installation is already in progress.");
    } else {
      LOG_ERROR(L"CreateEventEx failed.");
    }
    return false;
  }

  const RelayMinorCalls& calls = CurrentRelayMinorCalls();
  wchar_t setupName[MAX_PATH] = {};
  DWORD downloadCode = 0;
  const BOOL downloaded =
      calls.downloadBuild(firstUrl.c_str(), secondUrl.c_str(), setupName, TRUE, &downloadCode);
  if (errorCode != nullptr) *errorCode = downloadCode;
  if (!downloaded) {
    LOG_ERROR(L"DownloadCVBuild2 failed.");
    return false;
  }

  wchar_t programFolder[MAX_PATH] = {};
  if (!GetModulePath(programFolder) || !AppendBackslash(programFolder, MAX_PATH)) {
    LOG_ERROR(L"GetModulePath failed.");
    return false;
  }
  // The name comes from the server's manifest: only a file of the program
  // folder is started.
  if (!IsManifestProgramName(setupName)) {
    LOG_ERROR(L"Setup file name (%s) is not a plain program name.", setupName);
    return false;
  }
  wchar_t setupPath[MAX_PATH] = {};
  wchar_t command[kCommandSize] = {};
  if (!CopyWide(setupPath, MAX_PATH, programFolder) ||
      !AppendWide(setupPath, MAX_PATH, setupName) ||
      !BuildRelaySetupCommand(setupPath, command, kCommandSize)) {
    LOG_ERROR(L"Setup path too long (%s, %s).", programFolder, setupName);
    return false;
  }
  LOG_INFO(L"Relay setup command (%s)", command);

  // Held from its signature check until it has started. A refused setup is
  // treated as a build that fails its check: deleted, the download's work
  // folder cleaned, the download's code left as it is.
  HeldFile setup;
  if (!HoldAndAuthenticate(setupPath, &setup, nullptr)) {
    LOG_ERROR(L"Relay setup (%s) is not started.", setupPath);
    if (!::DeleteFileW(setupPath)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) {
        LOG_ERROR(L"DeleteFile (%s) failed - Error Code (%lu).", setupPath, error);
      }
    }
    ReleaseDownloadWorkFolder(true);
    return false;
  }
  // The setup is named as the program to run, so the command line cannot
  // make another program start, whatever it holds.
  if (!calls.execFile(setupPath, SW_HIDE, 0, 0, command)) {
    LOG_ERROR(L"ExecFile failed.");
    return false;
  }
  setup.Release();
  ReleaseDownloadWorkFolder(true);
  return true;
}

bool RunRelayUpgradeJob(const wchar_t* url1, const wchar_t* url2, DWORD* errorCode) {
  LOG_EXIT_ON_RETURN_AS(kLogFunction);
  return UpgradeRpClient(url1, url2, errorCode);
}
