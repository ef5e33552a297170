/*
 * Formats the setup command line, starts it and waits for it. BuildInstallerCommandLine produces
 * the quoted path followed by the arguments. StartInstallerAndWait copies that line into a
 * writable buffer for CreateProcessW. When CreateProcessW fails, the original line goes to
 * PsShellExecFile; there are then no handles, the wait and exit-code steps are skipped, and the
 * exit code stays 0.
 */
#include "product/installer/installer_launch.h"

#include <cstring>

#include "platform/scoped_types.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "process/launch/shell_exec.h"
#include "product/installer/installer_run.h"
#include "run/log/log.h"

bool BuildInstallerCommandLine(const wchar_t* setupPath, const wchar_t* arguments,
                               wchar_t* commandLine) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  commandLine[0] = L'\0';
  // A negative result from FormatWide is treated as a line that does not fit.
  if (FormatWide(commandLine, kInstallerCommandLineSize, L"\"%s\" %s", setupPath, arguments) < 0) {
    commandLine[0] = L'\0';
    LOG_ERROR(L"Command line of (%s) with arguments (%s) does not fit %u characters.", setupPath,
              arguments, static_cast<unsigned>(kInstallerCommandLineSize));
    return false;
  }
  return true;
}

bool StartInstallerAndWait(const wchar_t* commandLine, BYTE wait, DWORD* exitCode, DWORD* error) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  *exitCode = 0;
  // CreateProcessW may write into the command line: it gets a copy of its own.
  wchar_t writable[kInstallerCommandLineSize] = {};
  if (!CopyWide(writable, kInstallerCommandLineSize, commandLine)) {
    LOG_ERROR(L"Command line (%s) does not fit %u characters.", commandLine,
              static_cast<unsigned>(kInstallerCommandLineSize));
    *error = INSTALLER_NOT_STARTED;
    return false;
  }

  SECURITY_ATTRIBUTES processAttributes;
  std::memset(&processAttributes, 0, sizeof processAttributes);
  processAttributes.nLength = sizeof processAttributes;
  // Both attribute blocks carry only their length: no security descriptor and no inheritable
  // handle.
  SECURITY_ATTRIBUTES threadAttributes = processAttributes;
  STARTUPINFOW startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);

  LOG_INFO(L"calling CreateProcess");
  // No handles are inherited and no creation flags are set; the child takes this process's
  // environment and current folder.
  if (!::CreateProcessW(nullptr, writable, &processAttributes, &threadAttributes, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    LOG_ERROR(L"CreateProces failed - Error Code (%d) so calling PsShellExec",
              static_cast<int>(::GetLastError()));
    DWORD shellCode = 0;
    if (!PsShellExecFile(commandLine, nullptr, nullptr, wait, FALSE, nullptr, &shellCode)) {
      LOG_ERROR(L"PsShellExecFile failed for AV installtion, Critical : %lu",
                static_cast<unsigned long>(::GetLastError()));
      *error = INSTALLER_NOT_STARTED;
      return false;
    }
  }
  // After a shell start, process is still zeroed, so processHandle is empty; the checks below use
  // this to tell the two starts apart.
  ScopedHandle processHandle(process.hProcess);
  ScopedHandle threadHandle(process.hThread);

  LOG_INFO(L"calling WaitForSingleObject.");
  if (processHandle) {
    // A failed wait is only logged; the exit code is still requested.
    if (::WaitForSingleObject(processHandle.get(), INFINITE) == WAIT_FAILED) {
      LOG_ERROR(L"WaitForSingleObject failed - Error Code (%d).",
                static_cast<int>(::GetLastError()));
    }
  } else {
    LOG_WARN(L"Started through the shell: no process to wait for.");
  }
  LOG_INFO(L"WaitForSingleObject returns.");
  // When the exit code cannot be read it is reset to 0.
  if (processHandle && !::GetExitCodeProcess(processHandle.get(), exitCode)) {
    LOG_ERROR(L"GetExitCodeProcess failed - Error Code (%d).", static_cast<int>(::GetLastError()));
    *exitCode = 0;
  }
  processHandle.reset();
  threadHandle.reset();
  LOG_INFO(L"GetExitCodeProcess: exitcode - (%d).", static_cast<int>(*exitCode));
  // True whenever a launcher started the setup, whatever its exit code; the caller judges the
  // code.
  return true;
}
