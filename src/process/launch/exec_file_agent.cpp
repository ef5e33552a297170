/*
 * Starts a program for the agent-management side. path and parameters are copied into fixed
 * 260-character buffers, and the shared launch records are filled. CreateProcessW then runs either
 * with path as the application name and parameters as the command line, or with path as the whole
 * command line. The child's process and thread handles are closed on return.
 */
#include "process/launch/exec_file_agent.h"

#include <cstring>

#include "platform/scoped_types.h"
#include "platform/wide_string.h"
#include "process/launch/launch_records.h"
#include "run/log/log.h"

namespace agent_management {

BOOL ExecFile(LPCWSTR path, WORD showWindow, DWORD wait, DWORD timeout, LPCWSTR parameters) {
  LOG_INFO(L"Started.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Finished.");
  if (path == nullptr) {
    LOG_ERROR(L"NULL Parameters received");
    return FALSE;
  }
  wchar_t program[MAX_PATH] = {};
  // CreateProcessW may write into its command line, so it gets this writable copy rather than the
  // caller's string.
  wchar_t commandLine[MAX_PATH] = {};
  if (!CopyWide(program, MAX_PATH, path)) {
    LOG_ERROR(L"StringCchCopy() Failed.");
    return FALSE;
  }
  // A parameter text that does not fit is refused rather than cut and used.
  if (parameters != nullptr && !CopyWide(commandLine, MAX_PATH, parameters)) {
    LOG_ERROR(L"StringCchCopy() Failed.");
    return FALSE;
  }

  STARTUPINFOW startup;
  FillStartupInfo(&startup, showWindow);
  SECURITY_ATTRIBUTES processAttributes;
  FillSecurityAttributes(&processAttributes);
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof(process));

  BOOL created;
  if (parameters != nullptr) {
    created = ::CreateProcessW(program, commandLine, &processAttributes, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process);
  } else {
    created = ::CreateProcessW(nullptr, program, &processAttributes, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process);
  }
  if (!created) {
    LOG_ERROR(L"CreateProcess Failed with error code(%lu)", ::GetLastError());
    return FALSE;
  }
  ScopedHandle processHandle(process.hProcess);
  ScopedHandle threadHandle(process.hThread);

  // Only wait 1 waits; a timeout is logged but TRUE is still returned, and any other wait value
  // returns as soon as the child is created.
  if (wait == 1 && ::WaitForSingleObject(processHandle.get(), timeout) == WAIT_TIMEOUT) {
    LOG_ERROR(L"process TIMEOUT");
  }
  return TRUE;
}

}  // namespace agent_management
