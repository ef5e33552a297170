/*
 * Hands control from the running agent to the new setup. The old agent is stopped and its service
 * disabled before the held setup is launched, first directly and then through the shell.
 */
#include "agent/upgrade/agent_setup_launch.h"

#include <string>

#include "platform/wide_format.h"
#include "process/helper/current_agent_start_type.h"
#include "process/agents/current_agent_stop.h"
#include "process/launch/exec_file_agent.h"
#include "process/launch/shell_exec.h"
#include "reboot/reboot_events.h"
#include "run/log/log.h"
#include "run/report/error_codes.h"

namespace {

const char kLogFunction[] = "DownloadAndInstallCA";

const wchar_t kSilentParameter[] = L"/silent";

}  // namespace

void StopAndDisableCurrentAgent(BYTE* agentStopped) {
  *agentStopped = StopCurrentVersionCAService() ? 1 : 0;
  if (!EnableorDisableCurrentVersionCAService(OP_SVC_DISABLE)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                L"EnableorDisableCurrentVersionCAService failed for OP_SVC_DISABLE");
  }
}

bool StartAgentSetup(const HeldFile& setup, DWORD* errorCode) {
  if (setup.held()) {
    const std::wstring& setupPath = setup.path();
    // The path is quoted, as in "\"C:\Program Files\Agent\setup.exe\" /silent", so that a folder
    // with blanks is not split into another program.
    const std::wstring command =
        FormatWideString(L"\"%s\" %s", setupPath.c_str(), kSilentParameter);
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"szFile :(%s)", command.c_str());
    if (agent_management::ExecFile(command.c_str(), SW_HIDE, 0, 0, nullptr)) return true;

    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"ExecFile failed, Fallback to psshellexec");
    // The fallback passes the path and the parameter separately, so no quoting is needed here.
    if (PsShellExecFile(setupPath.c_str(), nullptr, kSilentParameter, 0, FALSE, nullptr, nullptr)) {
      return true;
    }
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"PsShellExecFile failed, Critical : %lu",
                ::GetLastError());
  } else {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"The setup is not held: it is not started.");
  }
  StopProgressbar(false);
  *errorCode = CA_NOT_STARTED;
  return false;
}
