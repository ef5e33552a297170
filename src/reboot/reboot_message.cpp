/*
 * Shows the restart message after an installation and restarts when asked. ShowMessage signals the
 * agent and makes sure the program folder's message program is not already running. ChooseMessage
 * then picks a message from the installation result, and the program runs with it in the logged-on
 * user's session. The restart follows when the program returns the restart-now exit code or the
 * agent's reboot flag asked for a restart without asking.
 */
#include "reboot/reboot_message.h"

#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/os_version.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "process/session/logged_user_launch.h"
#include "product/records/install_action_list.h"
#include "reboot/reboot_events.h"
#include "reboot/reboot_prompt_flag.h"
#include "reboot/reboot_system.h"
#include "reboot/system_restart.h"
#include "run/log/log.h"
#include "vexamisc.h"

const wchar_t kRebootMessageProgram[] = L"REBOOTUI.EXE";

namespace {

constexpr wchar_t kMessageManualUpgrade[] = L"VEXABLDN=MSG_MANUAL_REBOOT_UPGRADE";
constexpr wchar_t kMessageAutoReboot[] = L"VEXABLDN=MSG_AUTO_REBOOT";
constexpr wchar_t kMessageFailedUninstall[] = L"VEXABLDN=MSG_MANUAL_REBOOT_FAILED_UNINST";
constexpr wchar_t kMessageNative[] = L"VEXABLDN=MSG_MANUAL_REBOOT_NATIVE";
constexpr wchar_t kMessageCorrupt[] = L"VEXABLDN=MSG_MANUAL_REBOOT_CORRUPT";

// Windows XP editions (x64, Home, Professional) restart through the
// privileged call.
bool IsWindowsXPCode(DWORD code) { return code == 50013 || code == 50015 || code == 50016; }

bool IsUpgradeRestartResult(int result) {
  switch (result) {
    case 102:
    case 106:
    case 126:
    case 134:
    case 138:
      return true;
    default:
      return false;
  }
}

// The message for an upgrade that needs a restart; *autoRestart is true when
// the agent asks for a restart without asking the user.
const wchar_t* ChooseUpgradeMessage(bool* autoRestart) {
  LOG_INFO(L"Preparing to show normal reboot message.");
  bool server = false;
  // A server never restarts on its own, and *autoRestart keeps the caller's value, which is false
  // in ShowMessage.
  if (IsServerOS(&server) && server) {
    LOG_INFO(L"Server OS. So do not auto restart the system.");
    return kMessageManualUpgrade;
  }
  LOG_INFO(L"Not a server OS. So check for Reboot Flag.");
  unsigned char flag = 0;
  // GetRebootOnRedirValue returns nonzero on a successful read; only a flag read as exactly 1 asks
  // for the automatic restart.
  const bool read = GetRebootOnRedirValue(&flag) != 0;
  *autoRestart = read && flag == 1;
  LOG_INFO(L"Reboot Flag is %s.", *autoRestart ? L"TRUE" : L"FALSE");
  if (!*autoRestart) return kMessageManualUpgrade;
  // The automatic restart is recorded in the action list before its message is returned.
  WriteErrorLog(kActionRestartingAutomatically);
  return kMessageAutoReboot;
}

// The message argument for result; null when nothing is to be shown.
const wchar_t* ChooseMessage(int result, bool* autoRestart) {
  // Upgrade results are checked first, so they never reach the cases below.
  if (IsUpgradeRestartResult(result)) return ChooseUpgradeMessage(autoRestart);
  switch (result) {
    case INSTALL_RESULT_UNINSTALL_FAILED:
      // Once the prompt was recorded as shown, nothing is shown again for this result.
      if (IsRebootPromptAlreadyShown()) {
        LOG_INFO(L"Reboot required prompt already shown");
        return nullptr;
      }
      LOG_INFO(L"Preparing to show normal reboot message.");
      return kMessageFailedUninstall;
    case INSTALL_RESULT_REBOOT_REQUIRED:
      LOG_INFO(L"preparing to show native message.");
      return kMessageNative;
    case INST_RESULT_SETUP_CORRUPT:
      LOG_INFO(L"Preparing to show file corrupt message.");
      return kMessageCorrupt;
    default:
      LOG_INFO(L"default case. return.");
      return nullptr;
  }
}

// Stops the agent's service and restarts the computer. True when the
// restart was initiated.
bool RestartComputer() {
  // A service that does not stop is logged, and the restart goes ahead.
  if (!CurrentRebootSystem().stopAgentService()) {
    LOG_ERROR(L"StopCurrentVersionCAService failed continue...");
  }
  LOG_INFO(L"Auto restarting this system.");
  wchar_t shutdownPath[MAX_PATH] = {};
  // The shutdown program's path is only logged here; it plays no part in the restart.
  if (GetShutdownProgramPath(shutdownPath, MAX_PATH)) {
    LOG_DEBUG(L"shutdown.exe path (%s) exists (%d)", shutdownPath,
              PathExists(shutdownPath) ? 1 : 0);
  }
  // XP editions restart through MySystemShutdown; every other version restarts through
  // StartShutdownProgram.
  if (IsWindowsXPCode(GetOSVersionCode())) {
    LOG_INFO(L"OS is XP");
    if (!MySystemShutdown()) {
      LOG_ERROR(L"MySystemShutdown failed.");
      return false;
    }
    LOG_INFO(L"MySystemShutdown success.");
    return true;
  }
  DWORD error = ERROR_SUCCESS;
  if (!StartShutdownProgram(&error)) {
    LOG_ERROR(L"MyShellExec fails. (Err -> %u)", error);
    return false;
  }
  return true;
}

}  // namespace

void ShowMessage(int installationResult) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // A finished installation needs no restart, so even the status event is left unset.
  if (installationResult == INSTALL_RESULT_INSTALLED) {
    LOG_INFO(L"iInstallationResult is INSTALL_RESULT_INSTALLED.");
    return;
  }
  SignalInstallationStatusForReboot();
  wchar_t programPath[MAX_PATH] = {};
  if (!GetModulePath(programPath)) {
    LOG_ERROR(L"GetModulePath failed.");
    return;
  }
  if (!AppendWide(programPath, MAX_PATH, kRebootMessageProgram)) {
    LOG_ERROR(L"Path of REBOOTUI.EXE does not fit (%s).", programPath);
    return;
  }
  // Only the program folder's message program, run by a trusted account,
  // is a message already showing: a program of that name elsewhere or of
  // another account must not hold back the message and the restart.
  if (CurrentRebootSystem().isProcessRunning(programPath)) {
    LOG_INFO(L"REBOOTUI.EXE is already running. Exit.");
    return;
  }

  bool autoRestart = false;
  const wchar_t* message = ChooseMessage(installationResult, &autoRestart);
  if (message == nullptr) return;

  // The program path is quoted so that a folder with blanks stays one argument.
  const std::wstring commandLine = FormatWideString(L"\"%s\" %s", programPath, message);
  LOG_INFO(L"Exe path with command line: (%s)", commandLine.c_str());
  DWORD exitCode = 0;
  if (!LP_CreateProcessInContextOfLogedUser(commandLine.c_str(), 1, &exitCode)) {
    LOG_ERROR(L"LP_CreateProcessInContextOfLogedUser Failed.ErrorCode:(%lu), ExitCode(%lu)",
              ::GetLastError(), exitCode);
  } else {
    LOG_INFO(L"CreateProcessW successful. Process Exit code (%u)", exitCode);
  }

  // autoRestart alone is enough, so the restart follows even when the message program failed to
  // start.
  if (exitCode == kRestartNowExitCode || autoRestart) {
    // When the restart could not be started, the reboot flag stays as it was.
    if (!RestartComputer()) return;
    // Only a restart the flag asked for sets the flag back to 0.
    if (autoRestart && !SetRebootOnRedirValue(0)) {
      LOG_ERROR(L"SetRebootOnRedirValue(0) failed. Error (%lu)", ::GetLastError());
    }
  }
  LOG_INFO(L"Displaying MessageBox completed.");
}
