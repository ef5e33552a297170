/*
 * Runs the setup file once and turns its outcome into an action. RunCorvaneInstaller copies its
 * inputs into fixed buffers, records the calling-installation action and builds the command line.
 * It then notes the result file's state, starts the setup and waits. The exit code is judged in
 * order: a setup-failure code stops the run, a code that is itself a result goes straight to
 * TakeAction, and any other code leads to reading the result file's "ecd" and handing it to
 * TakeAction. Failures after the setup ran also stop the progress display.
 */
#include "product/installer/installer_run.h"

#include "platform/wide_string.h"
#include "product/records/install_action_list.h"
#include "product/installer/installation_result_file.h"
#include "product/installer/installation_result_reader.h"
#include "product/installer/installer_launch.h"
#include "product/post_install/post_install.h"
#include "product/records/status_record.h"
#include "reboot/reboot_events.h"
#include "run/log/log.h"

const wchar_t kInstallationResultFile[] = L"INSTSTS.JSON";

namespace {

// Holds 511 characters plus the terminator, matching kDriverUrlMax.
constexpr size_t kUrlSize = 512;
constexpr size_t kSetupPathSize = MAX_PATH;
// Install-action number written just before the setup starts.
constexpr DWORD kActionCallingInstallation = 14;

// Exit codes with which the setup file reports that it could not prepare its
// own files (temporary folder, extraction, installation data).
const DWORD kSetupFailureExitCodes[] = {VEXA_SETUP_FAILURE_EXIT_CODES(VEXA_CODE_VALUE)};

// Exit codes that are installation results themselves.
bool IsResultExitCode(DWORD exitCode) {
  // For these two exit codes the result file is skipped and the exit code itself goes to
  // TakeAction.
  return exitCode == INSTALL_RESULT_SETUP_CORRUPT ||
         exitCode == INSTALL_RESULT_SELF_PROTECTION_REBOOT;
}

void SetError(DWORD* errorCode, DWORD code) {
  // errorCode may be null, as the header allows.
  if (errorCode != nullptr) *errorCode = code;
}

// A failure after the setup file ran: the progress display is told.
DWORD FailAfterRun(DWORD* errorCode, DWORD code) {
  SetError(errorCode, code);
  StopProgressbar(false);
  // Returns 0 so callers can return its value directly.
  return 0;
}

DWORD RefuseParameters(DWORD* errorCode) {
  SetError(errorCode, INSTALLER_INVALID_PARAMETERS);
  // Parameter refusals are recorded in the status record but leave the progress display alone,
  // since the setup never started.
  WriteErrorLogInJson(INSTALLER_INVALID_PARAMETERS);
  return 0;
}

}  // namespace

DWORD RunCorvaneInstaller(const wchar_t* setupPath, const wchar_t* arguments, const wchar_t* url1,
                          const wchar_t* url2, BYTE wait, DWORD* installationResult,
                          BYTE downloaded, DWORD* errorCode) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (setupPath == nullptr || arguments == nullptr || installationResult == nullptr ||
      url1 == nullptr || url2 == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return RefuseParameters(errorCode);
  }
  wchar_t firstUrl[kUrlSize] = {};
  wchar_t secondUrl[kUrlSize] = {};
  wchar_t setupFile[kSetupPathSize] = {};
  // The copies refuse rather than cut, so an over-long URL or setup path fails the run before
  // anything starts.
  if (!CopyWide(firstUrl, kUrlSize, url1) || !CopyWide(secondUrl, kUrlSize, url2) ||
      !CopyWide(setupFile, kSetupPathSize, setupPath)) {
    LOG_ERROR(L"Invalid Parameters.");
    LOG_ERROR(L"A URL does not fit %u characters or the setup file path %u.",
              static_cast<unsigned>(kUrlSize), static_cast<unsigned>(kSetupPathSize));
    return RefuseParameters(errorCode);
  }
  WriteErrorLog(kActionCallingInstallation);

  wchar_t commandLine[kInstallerCommandLineSize] = {};
  if (!BuildInstallerCommandLine(setupFile, arguments, commandLine)) {
    LOG_ERROR(L"Invalid Parameters.");
    return RefuseParameters(errorCode);
  }
  LOG_INFO(L"Installation path:- (%s).", commandLine);

  // An earlier run's result file must not pass for this run's.
  ResultFileState before;
  NoteResultFileState(&before);

  DWORD exitCode = 0;
  DWORD code = 0;
  // A start failure records its code in the status record here; the progress display is not
  // stopped.
  if (!StartInstallerAndWait(commandLine, wait, &exitCode, &code)) {
    SetError(errorCode, code);
    WriteErrorLogInJson(code);
    return 0;
  }

  // Checked before IsResultExitCode; for a matching code, CheckErrorCode has already written the
  // action and the status record.
  if (!CheckErrorCode(exitCode)) {
    LOG_ERROR(L"CheckErrorCode failed.");
    return FailAfterRun(errorCode, INSTALLER_SETUP_FAILED);
  }

  if (IsResultExitCode(exitCode)) {
    code = 0;
    if (!TakeAction(exitCode, firstUrl, secondUrl, downloaded, &code)) {
      LOG_ERROR(L"TakeAction failed.");
    }
    // On this path *installationResult is left unset and the return is 0 whether or not TakeAction
    // succeeded; errorCode takes TakeAction's code.
    return FailAfterRun(errorCode, code);
  }

  wchar_t resultFile[kResultFilePathSize] = {};
  if (!LocateInstallationResultFile(resultFile, &code)) return FailAfterRun(errorCode, code);
  DWORD result = 0;
  if (!ReadInstallationResult(resultFile, before, &result, &code)) {
    return FailAfterRun(errorCode, code);
  }
  *installationResult = result;

  code = 0;
  // errorCode receives TakeAction's code whether or not it succeeded; the return is 1 only when it
  // did.
  bool acted = TakeAction(result, firstUrl, secondUrl, downloaded, &code);
  SetError(errorCode, code);
  if (!acted) {
    LOG_ERROR(L"TakeAction failed.");
    return 0;
  }
  return 1;
}

bool CheckErrorCode(DWORD exitCode) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // The first matching code is recorded both as an install action and in the status record.
  for (DWORD failure : kSetupFailureExitCodes) {
    if (exitCode == failure) {
      LOG_ERROR(L"error code match found.");
      WriteErrorLog(exitCode);
      WriteErrorLogInJson(exitCode);
      return false;
    }
  }
  return true;
}
