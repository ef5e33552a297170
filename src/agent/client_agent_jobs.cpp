#include "agent/client_agent_jobs.h"

#include "agent/upgrade/agent_upgrade_job.h"
#include "agent/relay_minor/relay_upgrade.h"
#include "agent/service_pack/service_pack_job.h"
#include "run/log/log.h"

namespace {
constexpr DWORD kInvalidParameters = 570;
constexpr DWORD kInvalidInstallId = 571;
}  // namespace

bool InstallVEXASP(const wchar_t* url1, const wchar_t* url2, int installId, DWORD* errorCode) {
  LOG_INFO(L"start.");
  if (url1 == nullptr || url2 == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    if (errorCode != nullptr) *errorCode = kInvalidParameters;
    LOG_INFO(L"end.");
    return false;
  }
  switch (installId) {
    case 1:
      return RunServicePackJob(url1, url2, L"capatch.ini", errorCode);
    case 2:
      return RunServicePackJob(url1, url2, L"caspatch.ini", errorCode);
    case 3:
    case 7:
      return RunAgentUpgradeJob(url1, url2, installId, errorCode);
    case 4:
      return RunRelayUpgradeJob(url1, url2, errorCode);
    default:
      LOG_ERROR(L"Invalid Install ID.");
      if (errorCode != nullptr) *errorCode = kInvalidInstallId;
      LOG_INFO(L"end.");
      return false;
  }
}
