/*
 * Finds an installed client agent older than the current one and runs that agent's own
 * uninstaller, aguninst.exe, from the folder its App Paths entry names. The first start uses the
 * chosen silent parameters plus an authorization built for that folder and version, kept in wiped
 * buffers and never logged. After a bounded wait, a second start with the chosen parameters alone
 * follows, unless the first is still running. UninstallOldClientIfExits reads the current version
 * from the client agent's folder, stops older agents and then uninstalls. WaitForAgentUninstaller
 * waits on the uninstallers of every agent folder it can find.
 */
#include "process/agents/old_agent_uninstall.h"

#include <cwchar>
#include <string>
#include <vector>

#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "process/agents/agent_names.h"
#include "process/agents/app_path_lookup.h"
#include "process/launch/exec_file_agent.h"
#include "process/launch/exec_file_product.h"
#include "process/agents/installed_agents.h"
#include "process/agents/old_agents.h"
#include "process/launch/process_name.h"
#include "process/launch/shell_exec.h"
#include "process/agents/uninstall_authorization.h"
#include "platform/scoped_types.h"
#include "platform/wiped_buffer.h"
#include "prodver.h"
#include "run/log/log.h"
#include "vexamisc.h"

namespace {

constexpr size_t kPathSize = MAX_PATH;
// The product-installation launcher's command-line buffer.
constexpr size_t kProductLaunchSize = 512;
const wchar_t kUninstallerName[] = L"aguninst.exe";

// The old agent's folder from App Paths and its uninstaller, the folder +
// "\aguninst.exe". Both buffers hold kPathSize characters.
bool FindUninstaller(const AgentVersion& oldVersion, wchar_t* folder, wchar_t* uninstaller) {
  wchar_t exeName[kAgentNameSize] = {};
  wchar_t subKey[kPathSize] = {};
  // The subkey is App Paths plus the versioned executable name: for 7.6 it ends in "App
  // Paths\vexasrvc706.exe".
  if (!FormatAgentServiceExeName(oldVersion, exeName, kAgentNameSize) ||
      FormatWide(subKey, kPathSize, L"%s\\%s", kAppPathsKey, exeName) < 0) {
    LOG_ERROR(L"GetRegAppPath() Failed with error(%u).", ERROR_INVALID_PARAMETER);
    return false;
  }
  // The 1 lets GetRegAppPath open the key again in the other registry view when the first open
  // fails.
  if (!GetRegAppPath(subKey, folder, kPathSize, 1)) {
    LOG_ERROR(L"GetRegAppPath() Failed with error(%u).", ::GetLastError());
    return false;
  }
  // GetRegAppPath has already cut the trailing backslash, so one is put back between the folder
  // and the name.
  if (FormatWide(uninstaller, kPathSize, L"%s\\%s", folder, kUninstallerName) < 0) {
    LOG_ERROR(L"Uninstaller path of folder (%s) too long.", folder);
    return false;
  }
  return true;
}

// "\"uninstaller\" parameters" (the path quoted, so that a folder with
// blanks names no other program); false when it does not fit.
bool FormatQuotedCommandLine(const wchar_t* uninstaller, const wchar_t* parameters,
                             wchar_t* commandLine, size_t capacity) {
  return FormatWide(commandLine, capacity, L"\"%s\" %s", uninstaller, parameters) >= 0;
}

// First start: the chosen parameters followed by the authorization. Only
// the chosen parameters ever reach the log. *started receives the process
// when CreateProcess started it; the shell's start hands none back.
bool StartWithAuthorization(const wchar_t* uninstaller, const wchar_t* chosen,
                            const wchar_t* authorization, ScopedHandle* started) {
  // Room for the authorization plus 64 characters of chosen parameters; both buffers hold the
  // authorization, so both are wiped.
  WipedBuffer<wchar_t, kUninstallAuthorizationSize + 64> parameters;
  WipedBuffer<wchar_t, kProductLaunchSize + kUninstallAuthorizationSize> commandLine;
  if (!CopyWide(parameters.get(), parameters.size(), chosen) ||
      !AppendWide(parameters.get(), parameters.size(), authorization)) {
    LOG_ERROR(L"Parameters do not fit.");
    return false;
  }
  LOG_INFO(L"Calling ExecFile() with path(%s) param(%s)", uninstaller, chosen);
  // Two limits apply: the buffer must hold the formatted text, and the text must stay below
  // kProductLaunchSize for the launcher.
  bool fits = FormatQuotedCommandLine(uninstaller, parameters.get(), commandLine.get(),
                                      commandLine.size()) &&
              std::wcslen(commandLine.get()) < kProductLaunchSize;
  if (!fits) {
    LOG_ERROR(L"Command line does not fit %u characters.",
              static_cast<unsigned>(kProductLaunchSize));
  }
  // Only a line that fits reaches the launcher, and started receives its process handle so the
  // caller can wait on it.
  if (fits && product_install::ExecFile(uninstaller, 0, SW_HIDE, 0, commandLine.get(),
                                        started->address())) {
    return true;
  }
  LOG_ERROR(L"ExecFile() Failed.");
  // The shell gets the path and the parameters apart and hands back no handle; WaitForFirstStart
  // copes with that by looking for a running process at that path.
  if (!PsShellExecFile(uninstaller, nullptr, parameters.get(), 0, FALSE, nullptr, nullptr)) {
    LOG_ERROR(L"PsShellExecFile(%d) Failed. %s : %s", static_cast<int>(::GetLastError()),
              uninstaller, chosen);
    return false;
  }
  return true;
}

// Waits, bounded, for the first start: on its handle, or, when the shell
// started it, for the uninstaller of that path run by a trusted account.
ProcessWaitResult WaitForFirstStart(const wchar_t* uninstaller, HANDLE started) {
  // started is null after the shell start or after no start at all; the wait then looks for a
  // running process of that path.
  if (started != nullptr) {
    return WaitForStartedProcessToExit(started, kUninstallerName, kUninstallerWaitLimit);
  }
  return WaitForRunningProcessToExit(&uninstaller, 1, kUninstallerWaitLimit);
}

// Second start, as a backup: the chosen parameters alone.
void StartBackup(const wchar_t* uninstaller, const wchar_t* chosen) {
  // The backup line carries no authorization, so a MAX_PATH buffer is used.
  wchar_t commandLine[kPathSize] = {};
  if (!FormatQuotedCommandLine(uninstaller, chosen, commandLine, kPathSize)) {
    // Nothing was started: no word about how the uninstallation went.
    LOG_ERROR(L"Command line does not fit %u characters.", static_cast<unsigned>(kPathSize));
    return;
  }
  // Waited for on its own handle, within the same bound as the first start.
  const BOOL started =
      agent_management::ExecFile(uninstaller, SW_HIDE, 1, kUninstallerWaitLimit, commandLine);
  if (!started) LOG_INFO(L"ExecFile() Failed. Means uninstllaation succesful");
  LOG_INFO(L"ExecFile() returns(%u)", static_cast<unsigned>(started));
}

}  // namespace

const wchar_t* UninstallParameters(BYTE mode) {
  // Mode 1 or 3 gives "/silent withoutcvav "; the trailing blank separates the authorization that
  // is appended after it.
  return (mode == 0 || mode == 2) ? L"/silent corvane " : L"/silent withoutcvav ";
}

bool UninstallOldClientAgent(const AgentVersion* current, BYTE mode) {
  LOG_INFO(L"Entry.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Exit.");
  if (current == nullptr) {
    LOG_ERROR(L"Invalid arguments.");
    return false;
  }
  LOG_INFO(L"Check For IsOldClientAgentInstalled().");
  AgentVersion oldVersion = {};
  DWORD error = ERROR_SUCCESS;
  if (!IsOldClientAgentInstalled(current, &oldVersion, &error)) {
    LOG_ERROR(L"IsOldClientAgentInstalled() Failed with error(%u).", error);
    return false;
  }
  wchar_t folder[kPathSize] = {};
  wchar_t uninstaller[kPathSize] = {};
  // folder feeds the authorization and uninstaller the command line.
  if (!FindUninstaller(oldVersion, folder, uninstaller)) return false;

  WipedBuffer<wchar_t, kUninstallAuthorizationSize> authorization;
  // The authorization is tied to the old agent's folder and version, and it stays in a wiped
  // buffer.
  if (!BuildUninstallAuthorization(folder, oldVersion, authorization.get(), authorization.size())) {
    return false;
  }
  const wchar_t* chosen = UninstallParameters(mode);
  // Checked after the registry lookup: an old version outside KnownAgentVersions starts nothing.
  if (!IsKnownAgentVersion(oldVersion)) {
    LOG_ERROR(L"No old version found.");
    return false;
  }
  ScopedHandle started;
  // The result is not used: a failed start leaves started empty, so the wait below looks for a
  // running uninstaller instead.
  StartWithAuthorization(uninstaller, chosen, authorization.get(), &started);
  // Only a timeout skips the backup; any other wait outcome, nothing to wait for included, goes on
  // to the second start.
  if (WaitForFirstStart(uninstaller, started.get()) == ProcessWaitResult::kTimedOut) {
    // A second uninstaller beside one that still runs would only compete with it.
    LOG_ERROR(L"Uninstaller (%s) still runs (ErrCode -> %u): no backup start.", uninstaller,
              static_cast<unsigned>(WAIT_TIMEOUT));
    // Still true, because the first uninstaller was started and is running.
    return true;
  }
  StartBackup(uninstaller, chosen);
  return true;
}

bool UninstallOldClientIfExits(BYTE mode) {
  LOG_INFO(L"Entry.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Exit.");
  wchar_t rootFolder[kPathSize] = {};
  if (!GetClientAgentRootDir(rootFolder, kPathSize)) {
    LOG_ERROR(L"GetClientAgentRootDir failed");
    return false;
  }
  ProductVersion agentVersion = {};
  if (!GetProductVersion(rootFolder, &agentVersion)) {
    LOG_ERROR(L"GetProductVersion failed");
    return false;
  }
  // The current version comes from the product version of the client agent's folder, and only its
  // major and minor are compared.
  const AgentVersion current = {agentVersion.major, agentVersion.minor};
  AgentVersion oldVersion = {};
  DWORD error = ERROR_SUCCESS;
  if (!IsOldClientAgentInstalled(&current, &oldVersion, &error)) {
    LOG_INFO(L"Old client not found");
    return true;
  }
  LOG_INFO(L"Old client version (%d.%d) found.", static_cast<int>(oldVersion.major),
           static_cast<int>(oldVersion.minor));
  // A failure to stop is logged but does not block the uninstall. UninstallOldClientAgent searches
  // again, so it acts on the first older version found at that moment.
  if (!StopOldClientAgents(&current, &error)) {
    LOG_ERROR(L"StopOldClientAgents failed with error : (%lu)", error);
  }
  if (!UninstallOldClientAgent(&current, mode)) {
    LOG_ERROR(L"UninstallOldClientAgent failed");
    return false;
  }
  return true;
}

void WaitForAgentUninstaller(DWORD timeout) {
  LOG_INFO(L"Entry.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Exit.");
  std::vector<std::wstring> uninstallers;
  wchar_t rootFolder[kPathSize] = {};
  if (GetClientAgentRootDir(rootFolder, kPathSize)) {
    std::wstring path = rootFolder;
    // A backslash is added only when missing, so "C:\Agent" and "C:\Agent\" both give
    // "C:\Agent\aguninst.exe"; an empty folder gives the bare name.
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    uninstallers.push_back(path + kUninstallerName);
  } else {
    LOG_ERROR(L"GetClientAgentRootDir failed (ErrCode -> %u)", ::GetLastError());
  }
  InstalledAgentList installed = {};
  DWORD error = ERROR_SUCCESS;
  if (IsClientAgentInstalled(&installed, &error)) {
    // The bound on kMaxInstalledAgents also keeps a count larger than the array from being read
    // past its end.
    for (BYTE index = 0; index < installed.count && index < kMaxInstalledAgents; ++index) {
      wchar_t folder[kPathSize] = {};
      wchar_t uninstaller[kPathSize] = {};
      // An installed version whose App Paths entry cannot be read is left out, not treated as an
      // error.
      if (FindUninstaller(installed.versions[index], folder, uninstaller)) {
        uninstallers.push_back(uninstaller);
      }
    }
  } else {
    LOG_INFO(L"No installed agent listed (ErrCode -> %u)", error);
  }
  if (uninstallers.empty()) {
    LOG_ERROR(L"No agent folder known (ErrCode -> %u): nothing to wait for.",
              static_cast<unsigned>(ERROR_PATH_NOT_FOUND));
    return;
  }
  // paths borrows the strings of uninstallers, so those strings must stay unchanged until the wait
  // returns.
  std::vector<LPCWSTR> paths;
  for (const std::wstring& path : uninstallers) paths.push_back(path.c_str());
  // One wait covers all the paths and is bounded by timeout; its result is not used.
  WaitForRunningProcessToExit(paths.data(), paths.size(), timeout);
}
