/*
 * This build has no relay upgrade. UpgradeRpClient ignores both URLs, logs, sets errorCode to
 * kJobUnavailable when one is given, and fails. RunRelayUpgradeJob logs InstallVEXASP's exit line
 * after it.
 */
#include "agent/relay_upgrade.h"

#include "run/log.h"

namespace {
constexpr DWORD kJobUnavailable = 571;
}  // namespace

bool UpgradeRpClient(const wchar_t*, const wchar_t*, DWORD* errorCode) {
  LOG_INFO(L"start.");
  LOG_ERROR(L"Relay client upgrade is not available in this build.");
  if (errorCode != nullptr) *errorCode = kJobUnavailable;
  LOG_INFO(L"end.");
  return false;
}

bool RunRelayUpgradeJob(const wchar_t* url1, const wchar_t* url2, DWORD* errorCode) {
  const bool upgraded = UpgradeRpClient(url1, url2, errorCode);
  VEXA_LOG_AS("InstallVEXASP", LOG_LEVEL_INFO, L"end.");
  return upgraded;
}
