/*
 * Stops and disables the service of each installed client agent that is both older than the
 * current version and a known version. A failure for one agent is logged and the loop goes on to
 * the next, so the call succeeds once the list has been read. Only missing arguments or a failed
 * listing make it fail.
 */
#include "process/agents/old_agents.h"

#include "process/agents/agent_names.h"
#include "process/agents/agent_service.h"
#include "process/agents/installed_agents.h"
#include "run/log/log.h"

bool StopOldClientAgents(const AgentVersion* current, DWORD* error) {
  LOG_INFO(L"Started.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Finished.");
  if (error == nullptr || current == nullptr) {
    LOG_ERROR(L"Invalid arguments.");
    // The codes here are this module's own STOP_OLD_AGENTS values, not Win32 codes.
    if (error != nullptr) *error = STOP_OLD_AGENTS_MISSING_ARGUMENT;
    return false;
  }
  *error = 0;
  InstalledAgentList list = {};
  DWORD listError = ERROR_SUCCESS;
  if (!IsClientAgentInstalled(&list, &listError)) {
    LOG_ERROR(L"IsClientAgentInstalled() Failed with error(%u).", listError);
    *error = STOP_OLD_AGENTS_LIST_FAILED;
    return false;
  }
  LOG_INFO(L"No of CA installed : %d.", static_cast<int>(list.count));
  for (BYTE i = 0; i < list.count; ++i) {
    const AgentVersion& version = list.versions[i];
    // Unknown versions are left alone even when older: 3.0, read from a bare vexasrvc.exe key, is
    // not in the table.
    if (!IsOlderAgentVersion(version, *current) || !IsKnownAgentVersion(version)) continue;
    LOG_INFO(L"Version (%d.%d) is compatible to stop", static_cast<int>(version.major),
             static_cast<int>(version.minor));
    DWORD serviceError = ERROR_SUCCESS;
    // The version is packed back into a WORD with the major in the low byte, so 7.6 becomes
    // 0x0607.
    if (!StopClientAgentService(PackAgentVersion(version), &serviceError)) {
      LOG_ERROR(L"Unable to stop service.");
      continue;
    }
    // A service is disabled only after it has stopped; one that would not stop keeps its start
    // type.
    if (!UpdateClientAgentServiceStatus(PackAgentVersion(version), AGENT_SERVICE_MODE_DISABLE,
                                        &serviceError)) {
      LOG_ERROR(L"Unable to disable service.");
    }
  }
  LOG_INFO(L"Success.");
  return true;
}
