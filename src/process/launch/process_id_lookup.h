// Finding a process id by the file name of its main module (process-status
// functions), as the Windows 2000 path of the user-session launch needs.
#pragma once

#include <windows.h>

enum : DWORD {
  PROCESS_LOOKUP_INVALID_PARAMETERS = 1001,
  PROCESS_LOOKUP_NO_PSAPI = 1002,
  PROCESS_LOOKUP_ENUM_FAILED = 1003,
  PROCESS_LOOKUP_NO_FUNCTION = 1004,
  PROCESS_LOOKUP_NOT_FOUND = 1005,
};

// The first process (in EnumProcesses order, at most 2048) whose main module
// file name is imageName, compared without regard to case. Processes that
// cannot be opened or read are skipped. *error receives a PROCESS_LOOKUP_*
// code on failure.
BOOL LP_GetProcesssID(LPCWSTR imageName, DWORD* processId, DWORD* error);
