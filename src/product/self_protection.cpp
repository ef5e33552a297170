/*
 * Both calls set *error, when given, to ERROR_CALL_NOT_IMPLEMENTED and return false.
 */
#include "product/self_protection.h"

const wchar_t kSelfProtectionLibrary[] = L"vexaspi.dll";

// Placeholder until the self-protection binding lands.
bool TrustMe(DWORD* error) {
  if (error != nullptr) *error = ERROR_CALL_NOT_IMPLEMENTED;
  return false;
}

bool UntrustMe(DWORD* error) {
  if (error != nullptr) *error = ERROR_CALL_NOT_IMPLEMENTED;
  return false;
}
