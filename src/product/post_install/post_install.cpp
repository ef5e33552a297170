/*
 * Turns an installer's result code into the follow-up work and sets the error code the caller
 * reports. The work is marking the product key as the suite's, restarting the client agent,
 * removing another edition with the cleaner, or recording that a restart is needed. TakeAction
 * dispatches on the result. For the "other edition maybe", "uninstall failed" and 134 results it
 * first asks IsAdminConAV whether the installed product already belongs to the suite, then either
 * completes the product's missing marks or removes it. Key writes happen while a ScopedTrust is
 * held, and install actions are recorded through WriteErrorLog as each step happens.
 */
#include "product/post_install/post_install.h"

#include <string>

#include "platform/module_path.h"
#include "platform/os_version.h"
#include "platform/wide_format.h"
#include "process/launch/exec_file_product.h"
#include "process/agents/known_agent_versions.h"
#include "product/post_install/admin_console_av.h"
#include "product/records/install_action_list.h"
#include "product/post_install/product_key.h"
#include "product/post_install/product_removal.h"
#include "product/post_install/self_protection.h"
#include "product/records/status_record.h"
#include "reboot/reboot_events.h"
#include "reboot/reboot_marking.h"
#include "reboot/reboot_prompt_flag.h"
#include "run/log/log.h"
#include "prodver.h"

namespace {

// The steps of TakeAction log under its name.
const char kLogFunction[] = "TakeAction";

// Install actions written here.
enum : DWORD {
  // These numbers are recorded as they stand, so changing one changes what the action records say.
  ACTION_INSTALL_SUCCESSFUL = 16,
  ACTION_INSTALL_FAILED = 17,
  ACTION_CALLING_CLEANER = 21,
  ACTION_REBOOT_REQUIRED = 23,
  ACTION_SELF_PROTECTION_REBOOT = 27,
  ACTION_SETUP_CORRUPT = 28,
};

constexpr DWORD kVersionTextSize = MAX_PATH;
const wchar_t kManagedCType[] = L"4";
const wchar_t kCTypeValue[] = L"CType";
const wchar_t kAdminConsoleVersionValue[] = L"AdminConsoleVersion";
const wchar_t kAgentServiceProgram[] = L"vexasrvc.exe";

// Asks the client agent to restart: "\"<program folder>vexasrvc.exe\" -restart".
// True when the command was started.
bool RestartClientAgent() {
  wchar_t folder[MAX_PATH] = {};
  if (!GetModulePath(folder)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                L"GetModulePath failed. Failed to restart Client Agent.");
    return false;
  }
  const std::wstring command = FormatWideString(L"\"%s%s\" -restart", folder, kAgentServiceProgram);
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"Restarting Client Agent (%s).", command.c_str());
  if (!product_install::ExecFile(command.c_str(), 0, SW_HIDE, 1, nullptr)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"ExecFile Failed. Failed to restart Client Agent.");
    return false;
  }
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO,
              L"ExecFile successful. Client Agent restarted successfully.");
  return true;
}

// Result 1: the product key marked as the suite's, then the agent restarted.
bool ActOnInstalled(DWORD* errorCode) {
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"CV Installation successful.");
  // Trust is held across both key writes and is revoked explicitly before the success record is
  // written.
  ScopedTrust trust;
  if (!SetRegistryEntry(kCTypeValue, kManagedCType)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_WARN, L"SetRegistryEntry for Ctype failed.");
    *errorCode = TAKEACTION_KEY_WRITE_FAILED;
    trust.Revoke();
    WriteErrorLogInJson(TAKEACTION_KEY_WRITE_FAILED);
    return false;
  }
  wchar_t version[kVersionTextSize] = {};
  // Either failure replaces the installer's own status record ("ecd" 1),
  // which would report the failed run to the agent as a success.
  if (!GetVersionString(version, kVersionTextSize)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"GetVersionString failed.");
    *errorCode = TAKEACTION_KEY_WRITE_FAILED;
    WriteErrorLogInJson(TAKEACTION_KEY_WRITE_FAILED);
    return false;
  }
  if (!SetRegistryEntry(kAdminConsoleVersionValue, version)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"SetRegistryEntry for Admncon failed.");
    *errorCode = TAKEACTION_KEY_WRITE_FAILED;
    WriteErrorLogInJson(TAKEACTION_KEY_WRITE_FAILED);
    return false;
  }
  trust.Revoke();
  WriteErrorLog(ACTION_INSTALL_SUCCESSFUL);
  *errorCode = TAKEACTION_INSTALLED_AGENT_NOT_RESTARTED;
  if (RestartClientAgent()) *errorCode = TAKEACTION_INSTALLED;
  return true;
}

// Sets one value of the product key with this process trusted.
bool SetTrustedEntry(const wchar_t* name, const wchar_t* text) {
  // The trust lasts for this one write only and ends with the scope.
  ScopedTrust trust;
  return SetRegistryEntry(name, text);
}

// Results 102, 109 and 134 on a product of the suite: the missing marks are
// added. True unless a mark cannot be written.
bool CompleteManagedMarks(const AgentVersion& version, bool ctypeFlag, bool versionFlag,
                          DWORD* errorCode) {
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"AV is of AdminCon.");
  *errorCode = TAKEACTION_ALREADY_MANAGED;
  // Only the marks IsAdminConAV found missing or wrong are written. When both flags are true,
  // nothing is written and the code stays TAKEACTION_ALREADY_MANAGED.
  if (!ctypeFlag && !SetTrustedEntry(kCTypeValue, kManagedCType)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"SetRegistryEntry for Ctype failed.");
    *errorCode = TAKEACTION_KEY_WRITE_FAILED;
    return false;
  }
  if (!versionFlag) {
    wchar_t text[16] = {};
    // The text comes from the same major and minor that IsAdminConAV compared against.
    FormatAgentVersion(version, text, 16);
    if (!SetTrustedEntry(kAdminConsoleVersionValue, text)) {
      VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"SetRegistryEntry for TDM ver failed.");
      *errorCode = TAKEACTION_KEY_WRITE_FAILED;
      return false;
    }
  }
  return true;
}

// Another edition is removed with the cleaner's help; a restart follows.
void RemoveOtherEdition(const wchar_t* url1, const wchar_t* url2, BYTE downloaded,
                        bool sayNotOfSuite, DWORD* errorCode) {
  // On NT platforms the running product is asked to close before it is uninstalled.
  if (IsNTPlatform()) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"calling CloseCVNTOnLine.");
    CloseCVNTOnLine();
  }
  if (sayNotOfSuite) VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"AV is not of TDM.");
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"calling UnInstallAV.");
  // UnInstallAV's outcome is not checked. The cleaner runs next regardless, and *errorCode ends as
  // TAKEACTION_OTHER_EDITION_REMOVED whatever the cleaner did.
  UnInstallAV();
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"UnInstallAV completed.");
  WriteErrorLog(ACTION_CALLING_CLEANER);
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"calling  RunCVCLEAN.");
  RunCVCLEAN(url1, url2, downloaded);
  *errorCode = TAKEACTION_OTHER_EDITION_REMOVED;
}

// Results 102, 109 and 134: another edition may be installed.
bool ActOnOtherEditionMaybe(DWORD result, const wchar_t* url1, const wchar_t* url2, BYTE downloaded,
                            DWORD* errorCode) {
  ProductVersion installed = {};
  // Without an installed version to compare, the product is treated as another edition and
  // removed.
  if (!GetProductVersion(nullptr, &installed)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"GetVersionNumeric failed.");
  } else {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"calling IsAdminConAV.");
    const AgentVersion version = {installed.major, installed.minor};
    bool ctypeFlag = true;
    bool versionFlag = true;
    // Both flags start true and IsAdminConAV clears the ones it finds wrong. A true result means
    // the product is the suite's at this version, so it is kept.
    if (IsAdminConAV(version, &ctypeFlag, &versionFlag)) {
      return CompleteManagedMarks(version, ctypeFlag, versionFlag, errorCode);
    }
  }
  RemoveOtherEdition(url1, url2, downloaded, true, errorCode);
  // A restart is marked unless the uninstall failed and a reboot prompt was already shown, so the
  // prompt is not raised twice for that result.
  if (result != INSTALL_RESULT_UNINSTALL_FAILED || !IsRebootPromptAlreadyShown()) {
    PutRebootRequired(static_cast<int>(result));
  }
  // Reaching this point always returns false, because the product was not the suite's and a
  // restart follows.
  WriteErrorLog(ACTION_REBOOT_REQUIRED);
  return false;
}

}  // namespace

bool TakeAction(DWORD installationResult, const wchar_t* url1, const wchar_t* url2, BYTE downloaded,
                DWORD* errorCode) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (url1 == nullptr || url2 == nullptr || errorCode == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    // Bad arguments stop the progress bar before returning, as the corrupt-setup and
    // unknown-result branches also do.
    StopProgressbar(false);
    return false;
  }
  LOG_INFO(L"INSTALLATION RESULT (%d)", static_cast<int>(installationResult));
  // Only ActOnInstalled and ActOnOtherEditionMaybe can set this true; every other branch returns
  // false, including those that only mark a restart.
  bool success = false;
  switch (installationResult) {
    case INSTALL_RESULT_INSTALLED:
      success = ActOnInstalled(errorCode);
      break;
    case INSTALL_RESULT_OTHER_EDITION_MAYBE:
    case INSTALL_RESULT_UNINSTALL_FAILED:
    case INSTALL_RESULT_OTHER_EDITION_134:
      success = ActOnOtherEditionMaybe(installationResult, url1, url2, downloaded, errorCode);
      break;
    // Here the other edition is certain, so it is removed without the IsAdminConAV check.
    case INSTALL_RESULT_OTHER_EDITION:
      RemoveOtherEdition(url1, url2, downloaded, false, errorCode);
      PutRebootRequired(static_cast<int>(installationResult));
      WriteErrorLog(ACTION_REBOOT_REQUIRED);
      break;
    case INSTALL_RESULT_REBOOT_REQUIRED:
      PutRebootRequired(static_cast<int>(installationResult));
      *errorCode = TAKEACTION_REBOOT_REQUIRED;
      break;
    // A corrupt setup writes two records, first the specific one and then the general failure.
    case INSTALL_RESULT_SETUP_CORRUPT:
      WriteErrorLog(ACTION_SETUP_CORRUPT);
      *errorCode = TAKEACTION_SETUP_CORRUPT;
      WriteErrorLog(ACTION_INSTALL_FAILED);
      StopProgressbar(false);
      break;
    case INSTALL_RESULT_FAILED_REBOOT:
      WriteErrorLog(ACTION_INSTALL_FAILED);
      PutRebootRequired(static_cast<int>(installationResult));
      WriteErrorLog(ACTION_REBOOT_REQUIRED);
      *errorCode = TAKEACTION_FAILED_REBOOT;
      break;
    case INSTALL_RESULT_SELF_PROTECTION_REBOOT:
      WriteErrorLog(ACTION_SELF_PROTECTION_REBOOT);
      PutRebootRequired(static_cast<int>(installationResult));
      *errorCode = TAKEACTION_SELF_PROTECTION_REBOOT;
      break;
    // Any unlisted result changes nothing apart from the failure record and the stopped progress
    // bar.
    default:
      LOG_ERROR(L"Other Installation Error.");
      *errorCode = TAKEACTION_UNKNOWN_RESULT;
      WriteErrorLog(ACTION_INSTALL_FAILED);
      StopProgressbar(false);
      break;
  }
  return success;
}
