/*
 * Routes a client-agent job by install ID to the service-pack, agent-upgrade or relay-upgrade
 * runner once both URLs are present. Each runner then sets the error code and writes the end line.
 */
#include "agent/client_agent_jobs.h"

#include "agent/upgrade/agent_upgrade_job.h"
#include "agent/relay_minor/relay_upgrade.h"
#include "agent/service_pack/service_pack_job.h"
#include "run/log/log.h"
#include "run/report/error_codes.h"
#include "run/report/install_ids.h"

bool InstallVEXASP(const wchar_t* url1, const wchar_t* url2, int installId, DWORD* errorCode) {
  LOG_INFO(L"start.");
  // Both URLs are required even though a runner may use only one. A null errorCode is tolerated.
  if (url1 == nullptr || url2 == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    if (errorCode != nullptr) *errorCode = CA_INVALID_PARAMETERS;
    LOG_INFO(L"end.");
    return false;
  }
  switch (installId) {
    // Client and server service packs share one runner and differ only in the manifest name.
    case INSTALL_ID_SERVICE_PACK:
      return RunServicePackJob(url1, url2, L"capatch.ini", errorCode);
    case INSTALL_ID_SERVER_SERVICE_PACK:
      return RunServicePackJob(url1, url2, L"caspatch.ini", errorCode);
    case INSTALL_ID_AGENT_UPGRADE:
    case INSTALL_ID_AGENT_MIGRATION:
      return RunAgentUpgradeJob(url1, url2, installId, errorCode);
    case INSTALL_ID_RELAY_UPGRADE:
      return RunRelayUpgradeJob(url1, url2, errorCode);
    default:
      LOG_ERROR(L"Invalid Install ID.");
      if (errorCode != nullptr) *errorCode = CA_INVALID_INSTALL_ID;
      LOG_INFO(L"end.");
      return false;
  }
}
