/*
 * Switches the start type of the agent 10.13 service between automatic and disabled. The service
 * name is formatted from that version, and the helper is asked to grant the change-config right.
 * ChangeStartType then opens the service and changes only its start type, and the helper is asked
 * to revoke the right whatever the outcome.
 */
#include "process/helper/current_agent_start_type.h"

#include <winsvc.h>

#include "platform/scoped_types.h"
#include "process/agents/agent_names.h"
#include "process/helper/service_security_request.h"
#include "run/log/log.h"

namespace {

constexpr AgentVersion kCurrentAgentVersion = {10, 13};
// The helpers below tag their log lines with this public function's name rather than their own.
const char kLogFunction[] = "EnableorDisableCurrentVersionCAService";

void AskHelper(const wchar_t* serviceName, DWORD operation) {
  // A zero reply from the helper is a refusal. It is only logged, so the change is still tried and
  // may then fail by itself.
  if (SetServiceSecurityThroughHelper(serviceName, operation, 0) == 0) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                L"SS_CU_SetServiceSecurityW CU_SERVICE_ACCESS_GRANT_CHANGE_CONFIG Failed..");
  }
}

// Opens the service for SERVICE_CHANGE_CONFIG and sets only its start type;
// both handles are closed on return.
bool ChangeStartType(const wchar_t* serviceName, DWORD startType) {
  ScopedServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"OpenSCManager Failed %lu", ::GetLastError());
    return false;
  }
  ScopedServiceHandle service(::OpenServiceW(manager.get(), serviceName, SERVICE_CHANGE_CONFIG));
  if (!service) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"OpenService Failed %lu", ::GetLastError());
    return false;
  }
  // SERVICE_NO_CHANGE and the null arguments leave the service type, error control, path, group,
  // tag, dependencies, account, password and display name as they are.
  if (!::ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"ChangeServiceConfig Failed %lu", ::GetLastError());
    return false;
  }
  return true;
}

}  // namespace

bool EnableorDisableCurrentVersionCAService(DWORD operation) {
  LOG_INFO(L"Entry.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"end");
  wchar_t serviceName[kAgentNameSize] = {};
  if (!FormatAgentServiceName(kCurrentAgentVersion, serviceName, kAgentNameSize)) {
    LOG_ERROR(L"Service name not formed %lu", static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    return false;
  }
  LOG_INFO(L"Client Agent Service Name is %s", serviceName);
  const DWORD startType = operation == OP_SVC_ENABLE ? SERVICE_AUTO_START : SERVICE_DISABLED;

  AskHelper(serviceName, CU_SERVICE_ACCESS_GRANT_CHANGE_CONFIG);
  const bool changed = ChangeStartType(serviceName, startType);
  // The right goes back whether or not the change succeeded.
  AskHelper(serviceName, CU_SERVICE_ACCESS_REVOKE_CHANGE_CONFIG);
  return changed;
}
