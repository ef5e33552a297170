#include "agent/upgrade/agent_upgrade_job.h"

#include <string>

#include "agent/upgrade/agent_download_install.h"
#include "agent/relay_minor/minor_upgrade_mark.h"
#include "platform/module_path.h"
#include "platform/wide_format.h"
#include "process/helper/current_agent_start_type.h"
#include "process/launch/exec_file_product.h"
#include "run/log/log.h"
#include "run/report/install_ids.h"

namespace {

// The job's lines belong to InstallVEXASP, which dispatched it.
const char kLogFunction[] = "InstallVEXASP";

constexpr DWORD kMinorUpgradeMark = 1;
const wchar_t kAgentServiceProgram[] = L"vexasrvc.exe";

// Starts the old agent's service program again with " -start" and waits for
// it. The program path is quoted, so that a folder with blanks cannot be
// read as another program.
void StartOldClientAgent() {
  wchar_t folder[MAX_PATH] = {};
  if (!GetModulePath(folder)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                L"GetModulePath failed. Failed to Start Client Agent.");
    return;
  }
  const std::wstring command = FormatWideString(L"\"%s%s\" -start", folder, kAgentServiceProgram);
  if (product_install::ExecFile(command.c_str(), 0, SW_HIDE, 1, nullptr)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO,
                L"ExecFile successful. Client Agent started successfully.");
  } else {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"ExecFile Failed. Failed to start Client Agent.");
  }
}

// After a failed upgrade the old agent comes back: its service is enabled
// again and, when the upgrade had stopped it, it is started.
void RestoreOldClientAgent(BYTE agentStopped) {
  if (!EnableorDisableCurrentVersionCAService(OP_SVC_ENABLE)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                L"EnableorDisableCurrentVersionCAService failed for OP_SVC_ENABLE");
  }
  if (agentStopped == 1) StartOldClientAgent();
}

}  // namespace

bool RunAgentUpgradeJob(const wchar_t* url1, const wchar_t* url2, int installId, DWORD* errorCode) {
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO,
              installId == INSTALL_ID_AGENT_UPGRADE ? L"UPGRADE CASE." : L"Migration CASE.");
  LOG_EXIT_ON_RETURN_AS(kLogFunction);
  BYTE agentStopped = 0;
  DWORD code = errorCode != nullptr ? *errorCode : 0;
  if (!DownloadAndInstallCA(url1, url2, &agentStopped, &code, installId)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                L"DownloadAndInstallCA failed for new client agent with error : (%lu).", code);
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"So starting old client agent again.");
    RestoreOldClientAgent(agentStopped);
    if (errorCode != nullptr) *errorCode = code;
    return false;
  }
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"UpgradeType Value:-%d", installId);
  if (installId == INSTALL_ID_AGENT_UPGRADE) SetMinorUpgradeInfo(kMinorUpgradeMark);
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO,
              L"Download Success case so returning from InstallVEXASP.");
  return true;
}
