/*
 * Defines the result file name, an installer run that starts nothing and always reports
 * INSTALLER_NOT_STARTED, and an exit-code check that always passes.
 */
#include "product/installer_run.h"

const wchar_t kInstallationResultFile[] = L"INSTSTS.JSON";

// Placeholders until the installer run lands.
DWORD RunCorvaneInstaller(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, BYTE,
                          DWORD*, BYTE, DWORD* errorCode) {
  if (errorCode != nullptr) *errorCode = INSTALLER_NOT_STARTED;
  return 0;
}

bool CheckErrorCode(DWORD) { return true; }
