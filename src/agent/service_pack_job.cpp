/*
 * Reports the service-pack job as unavailable. It ignores its first two arguments, logs the
 * manifest name, sets *errorCode to 571 when it is given, and always returns false.
 */
#include "agent/service_pack_job.h"

#include "run/log.h"

namespace {
constexpr DWORD kJobUnavailable = 571;
}  // namespace

bool RunServicePackJob(const wchar_t*, const wchar_t*, const wchar_t* manifestName,
                       DWORD* errorCode) {
  VEXA_LOG_AS("InstallVEXASP", LOG_LEVEL_ERROR, L"Service pack (%s) is not available in this build.",
              manifestName);
  if (errorCode != nullptr) *errorCode = kJobUnavailable;
  VEXA_LOG_AS("InstallVEXASP", LOG_LEVEL_INFO, L"end.");
  return false;
}
