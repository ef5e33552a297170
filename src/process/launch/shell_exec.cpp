/*
 * Starts a file through ShellExecuteExW in one of two ways. PsShellExecFile loads shell32.dll by
 * its full system-folder path, resolves the function, and writes no log. MyShellExec calls the
 * linked ShellExecuteExW directly and logs each step. Both wait without limit only when wait
 * equals 1.
 */
#include "process/launch/shell_exec.h"

#include <shellapi.h>

#include <cstring>

#include "platform/library_load.h"
#include "platform/scoped_types.h"
#include "platform/system_folder.h"
#include "process/launch/launch_records.h"
#include "run/log/log.h"

namespace {

using ShellExecuteExWFn = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

}  // namespace

BOOL PsShellExecFile(LPCWSTR file, LPCWSTR verb, LPCWSTR parameters, DWORD wait, BOOL show,
                     LPCWSTR folder, DWORD* exitCode) {
  if (file == nullptr) return FALSE;
  wchar_t shellPath[MAX_PATH] = {};
  if (!GetSystemFilePath(L"shell32.dll", shellPath, MAX_PATH)) return FALSE;
  // Loading by full path means the library search order is not consulted. ScopedLibrary frees the
  // module on every return, after the child has been started.
  ScopedLibrary shell(LoadLibraryByFullPath(shellPath));
  if (!shell) return FALSE;
  ShellExecuteExWFn pfnShellExecuteExW =
      reinterpret_cast<ShellExecuteExWFn>(::GetProcAddress(shell.get(), "ShellExecuteExW"));
  if (pfnShellExecuteExW == nullptr) return FALSE;

  SHELLEXECUTEINFOW info;
  std::memset(&info, 0, sizeof(info));
  info.cbSize = sizeof(info);
  // A process handle is asked for only when it will be waited on. SEE_MASK_FLAG_NO_UI keeps the
  // shell from showing error dialogs.
  info.fMask = SEE_MASK_FLAG_NO_UI | (wait == 1 ? SEE_MASK_NOCLOSEPROCESS : 0);
  info.hwnd = nullptr;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = folder;
  info.nShow = ShowStateFromFlag(show);
  if (!pfnShellExecuteExW(&info)) return FALSE;
  if (wait != 1) return TRUE;

  ScopedHandle process(info.hProcess);
  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) return FALSE;
  // If the exit code cannot be read, 0 is stored rather than leaving it unset.
  if (exitCode != nullptr && !::GetExitCodeProcess(process.get(), exitCode)) *exitCode = 0;
  return TRUE;
}

BOOL MyShellExec(LPCWSTR file, LPCWSTR verb, LPCWSTR parameters, int showWindow, DWORD wait,
                 DWORD* exitCode) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (file == nullptr || verb == nullptr || parameters == nullptr || exitCode == nullptr) {
    LOG_ERROR(L"Invalid arguments.");
    return FALSE;
  }
  SHELLEXECUTEINFOW info;
  std::memset(&info, 0, sizeof(info));
  info.cbSize = sizeof(info);
  // SEE_MASK_NOCLOSEPROCESS is always set, so a handle is there for the exit-code read even
  // without a wait. SEE_MASK_NOASYNC makes the shell finish the launch before returning.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = nullptr;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = nullptr;
  info.nShow = showWindow;
  if (!::ShellExecuteExW(&info)) {
    LOG_ERROR(L"\n\tShellExecuteEx() failed Error(%u)", ::GetLastError());
    return FALSE;
  }
  ScopedHandle process(info.hProcess);
  // With any other wait value the exit code is read at once, while the child usually still runs.
  if (wait == 1) ::WaitForSingleObject(process.get(), INFINITE);
  // A failed read is only logged; the result stays TRUE.
  if (!::GetExitCodeProcess(process.get(), exitCode)) {
    LOG_ERROR(L"\n\tGetExitCodeProcess() failed Error(%u)", ::GetLastError());
  }
  LOG_INFO(L"GetExitCodeProcess returns (%u)", *exitCode);
  return TRUE;
}
