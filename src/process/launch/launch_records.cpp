/*
 * Fills the startup and security records every launcher passes to CreateProcessW, zeroing them
 * first so no field is left unset, and maps a show flag to SW_SHOWNORMAL or SW_HIDE.
 */
#include "process/launch/launch_records.h"

#include <cstring>

void FillStartupInfo(STARTUPINFOW* startup, WORD showWindow) {
  std::memset(startup, 0, sizeof(*startup));
  startup->cb = sizeof(*startup);
  startup->dwFlags = STARTF_USESHOWWINDOW;
  startup->wShowWindow = showWindow;
}

void FillSecurityAttributes(SECURITY_ATTRIBUTES* attributes) {
  std::memset(attributes, 0, sizeof(*attributes));
  attributes->nLength = sizeof(*attributes);
  attributes->lpSecurityDescriptor = nullptr;
  attributes->bInheritHandle = FALSE;
}

WORD ShowStateFromFlag(BOOL show) { return static_cast<WORD>(show ? SW_SHOWNORMAL : SW_HIDE); }
