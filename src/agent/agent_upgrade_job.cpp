/*
 * Stands in for the agent upgrade and migration job: every call logs the install ID as
 * unavailable, reports code 571 and fails.
 */
#include "agent/agent_upgrade_job.h"

#include "run/log.h"

namespace {
constexpr DWORD kJobUnavailable = 571;
}  // namespace

bool RunAgentUpgradeJob(const wchar_t*, const wchar_t*, int installId, DWORD* errorCode) {
  VEXA_LOG_AS("InstallVEXASP", LOG_LEVEL_ERROR,
              L"Client agent job (%d) is not available in this build.", installId);
  // A null errorCode is skipped.
  if (errorCode != nullptr) *errorCode = kJobUnavailable;
  VEXA_LOG_AS("InstallVEXASP", LOG_LEVEL_INFO, L"end.");
  return false;
}
