/*
 * Checks its three pointers, logs the installation result, and answers every result with false and
 * TAKEACTION_UNKNOWN_RESULT without taking any other action.
 */
#include "product/post_install.h"

#include "run/log.h"

// Placeholder until the post-install actions land.
bool TakeAction(DWORD installationResult, const wchar_t* url1, const wchar_t* url2,
                BYTE downloaded, DWORD* errorCode) {
  LOG_INFO(L"start.");
  if (url1 == nullptr || url2 == nullptr || errorCode == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  LOG_INFO(L"INSTALLATION RESULT (%d)", static_cast<int>(installationResult));
  *errorCode = TAKEACTION_UNKNOWN_RESULT;
  LOG_INFO(L"end.");
  return false;
}
