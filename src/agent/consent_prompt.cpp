#include "agent/consent_prompt.h"

#include "run/log.h"

// The consent prompt is not part of this build yet: the upgrade never goes ahead.
bool LaunchConsentPromt(BYTE* goAhead, BYTE) {
  LOG_ERROR(L"Consent prompt is not available in this build.");
  if (goAhead != nullptr) *goAhead = 0;
  LOG_INFO(L"End.");
  return false;
}
