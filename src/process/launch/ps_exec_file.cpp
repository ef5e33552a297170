/*
 * Starts a program by its full path with CreateProcessW and, when asked, waits for it and reads
 * its exit code. When parameters are given, it first builds a quoted command line in a
 * process-heap buffer. PsExecFile is PsExecFileEx without the handle out-parameter. PsExecFileEx
 * fills *process only after a successful start and any wait.
 */
#include "process/launch/ps_exec_file.h"

#include <cstring>
#include <cwchar>

#include "platform/scoped_types.h"
#include "platform/wide_format.h"
#include "process/launch/launch_records.h"

namespace {

// "\"path\" parameters" in a heap buffer sized for exactly that text.
bool BuildQuotedCommandLine(LPCWSTR path, LPCWSTR parameters, ScopedHeapMem* commandLine) {
  // Four extra characters cover two quotes, one space and the terminator. For example, path
  // C:\a.exe (8) and parameters /s (2) give 14, and the text "C:\a.exe" /s takes 13 plus the
  // terminator.
  size_t capacity = std::wcslen(parameters) + std::wcslen(path) + 4;
  commandLine->reset(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, capacity * sizeof(wchar_t)));
  if (!commandLine->valid()) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // A negative result from FormatWide counts as failure, and the buffer is dropped so no partial
  // text reaches CreateProcessW.
  if (FormatWide(static_cast<wchar_t*>(commandLine->get()), capacity, L"\"%s\" %s", path,
                 parameters) < 0) {
    commandLine->reset();
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

BOOL PsExecFileEx(LPCWSTR path, LPCWSTR parameters, DWORD wait, BOOL show, LPCWSTR folder,
                  DWORD* exitCode, HANDLE* process) {
  // This is cleared before any check, so every failing path leaves the caller with no handle.
  if (process != nullptr) *process = nullptr;
  if (path == nullptr) return FALSE;

  ScopedHeapMem commandLine;
  // Without parameters the buffer stays empty, so CreateProcessW gets a null command line and uses
  // the path as the command line.
  if (parameters != nullptr && !BuildQuotedCommandLine(path, parameters, &commandLine)) {
    if (exitCode != nullptr) *exitCode = ::GetLastError();
    return FALSE;
  }

  STARTUPINFOW startup;
  FillStartupInfo(&startup, ShowStateFromFlag(show));
  SECURITY_ATTRIBUTES processAttributes;
  FillSecurityAttributes(&processAttributes);
  SECURITY_ATTRIBUTES threadAttributes;
  FillSecurityAttributes(&threadAttributes);
  PROCESS_INFORMATION created;
  std::memset(&created, 0, sizeof(created));

  // No handles are inherited and no creation flags are passed.
  if (!::CreateProcessW(path, static_cast<wchar_t*>(commandLine.get()), &processAttributes,
                        &threadAttributes, FALSE, 0, nullptr, folder, &startup, &created)) {
    if (exitCode != nullptr) *exitCode = ::GetLastError();
    return FALSE;
  }
  commandLine.reset();
  ScopedHandle processHandle(created.hProcess);
  ScopedHandle threadHandle(created.hThread);

  // Only the value 1 waits; any other value returns TRUE right after the start, without reading an
  // exit code.
  if (wait == 1) {
    // On a failed wait both scoped handles close here and *process stays null.
    if (::WaitForSingleObject(processHandle.get(), INFINITE) != WAIT_OBJECT_0) return FALSE;
    if (exitCode != nullptr && !::GetExitCodeProcess(processHandle.get(), exitCode)) {
      *exitCode = 0;
    }
  }
  // release hands the process handle to the caller; without it, both handles close at the end of
  // the scope. The thread handle is always closed.
  if (process != nullptr) *process = processHandle.release();
  return TRUE;
}

BOOL PsExecFile(LPCWSTR path, LPCWSTR parameters, DWORD wait, BOOL show, LPCWSTR folder,
                DWORD* exitCode) {
  return PsExecFileEx(path, parameters, wait, show, folder, exitCode, nullptr);
}
