#include "agent/client_agent_jobs.h"

#include "run/log.h"

namespace {
// "Unknown install ID": no job of this build serves it.
constexpr DWORD kJobUnavailable = 571;
}  // namespace

// The client agent's jobs are not part of this build yet: every request fails.
bool InstallVEXASP(const wchar_t* url1, const wchar_t* url2, int installId, DWORD* errorCode) {
  LOG_INFO(L"start.");
  LOG_ERROR(L"Client agent job (%d) is not available in this build.", installId);
  if (errorCode != nullptr) *errorCode = kJobUnavailable;
  LOG_INFO(L"end.");
  return false;
}
