/*
 * Stops the running client agent by starting the vexasrvc.exe that sits beside this module, with
 * the -stop argument. The product launcher is tried first and the shell second. Success means one
 * of the two started it.
 */
#include "process/agents/current_agent_stop.h"

#include <windows.h>

#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "process/launch/exec_file_product.h"
#include "process/launch/shell_exec.h"
#include "run/log/log.h"

namespace {

const wchar_t kAgentServiceExe[] = L"vexasrvc.exe";
// The leading blank separates the argument from whatever comes before it on the command line.
const wchar_t kStopParameter[] = L" -stop";

}  // namespace

bool StopCurrentVersionCAService() {
  LOG_INFO(L"Started.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Finished.");
  wchar_t program[MAX_PATH] = {};
  // The executable name is appended to what GetModulePath returns, within MAX_PATH; a path that
  // would not fit fails just like a missing folder.
  if (!GetModulePath(program) || !AppendWide(program, MAX_PATH, kAgentServiceExe)) {
    LOG_ERROR(L"GetModulePath failed. Failed to Stop Client Agent.");
    return false;
  }
  LOG_INFO(L"Stopping Client Agent (%s).", program);
  if (!product_install::ExecFile(program, 0, SW_HIDE, 1, kStopParameter)) {
    LOG_ERROR(L"ExecFile Failed. Failed to stop Client Agent.");
    // Tried only when the launcher could not start the program.
    if (!PsShellExecFile(program, nullptr, kStopParameter, 1, FALSE, nullptr, nullptr)) {
      LOG_ERROR(L"PsShellExecFile Failed. Failed to exec cmd (%s %s), error : %lu", program,
                kStopParameter, ::GetLastError());
      return false;
    }
  }
  return true;
}
