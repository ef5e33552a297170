#include "agent/minor_upgrade.h"

#include "run/log.h"

namespace {
// "The installer could not be started".
constexpr DWORD kJobUnavailable = 573;
}  // namespace

// The minor-upgrade pack is not part of this build yet: every request fails.
bool ApplyMinorUpgrade(const wchar_t* url1, const wchar_t* url2, DWORD* errorCode) {
  LOG_INFO(L"start.");
  LOG_ERROR(L"Minor upgrade is not available in this build.");
  if (errorCode != nullptr) *errorCode = kJobUnavailable;
  LOG_INFO(L"end.");
  return false;
}
