/*
 * Runs the job chosen on the command line. The protection-product path calls CorvaneInstaller once
 * and signals the installation status. The client-agent path copies the URLs, splits off a product
 * pair after "[#^#]" for a plain service pack, and runs InstallVEXASP. It then writes that error
 * code to the matching result file and event, and finally runs CorvaneInstaller on any split-off
 * pair. The exit code reflects only the first installer of each path.
 */
#include "run/entry/jobs.h"

#include <cwchar>

#include "agent/client_agent_jobs.h"
#include "platform/named_event.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "product/driver/install_driver.h"
#include "run/log/log.h"
#include "run/report/result_ini.h"
#include "run/report/status_event.h"
#include "run/report/error_codes.h"

namespace {

// Service-pack URL, separator, protection product URL.
constexpr wchar_t kUrlSeparator[] = L"[#^#]";
// Capacity passed to CopyWide for each product URL buffer.
constexpr size_t kProductUrlSize = 2084;

int RunProtectionProductJob(const CommandLine& commandLine) {
  DWORD errorCode = 0;
  const bool installed =
      CorvaneInstaller(commandLine.url1, commandLine.url2, commandLine.noUrl, &errorCode);
  LOG_INFO(L"ERROR CODE:-(%d)", static_cast<int>(errorCode));
  // Another installation in progress reports for itself.
  if (errorCode != DRIVER_ALREADY_RUNNING) SignalInstallationStatus(TRUE);
  if (installed) {
    LOG_INFO(L"CorvaneInstaller successful.");
    return 1;
  }
  LOG_ERROR(L"CorvaneInstaller failed.");
  return 0;
}

// Splits "service pack[#^#]product" in both URLs when both carry the
// separator: url1 and url2 keep the service-pack parts.
bool SplitProductUrls(wchar_t* url1, wchar_t* url2, wchar_t* productUrl1, wchar_t* productUrl2) {
  wchar_t* separator1 = std::wcsstr(url1, kUrlSeparator);
  wchar_t* separator2 = std::wcsstr(url2, kUrlSeparator);
  // If only one URL has a separator, neither URL is changed and both product buffers stay empty,
  // so no product install follows.
  if (separator1 == nullptr || separator2 == nullptr) return false;
  const size_t separatorLength = std::wcslen(kUrlSeparator);
  CopyWide(productUrl1, kProductUrlSize, separator1 + separatorLength);
  CopyWide(productUrl2, kProductUrlSize, separator2 + separatorLength);
  *separator1 = L'\0';
  *separator2 = L'\0';
  LOG_INFO(L"Also need to install AV");
  LOG_INFO(L"SP Urls:(%s) (%s)", url1, url2);
  LOG_INFO(L"AV Urls:(%s) (%s)", productUrl1, productUrl2);
  return true;
}

void ReportClientAgentJob(int installId, DWORD errorCode) {
  wchar_t value[kResultValueChars] = {};
  // The installer's error code as decimal text; for example, 0 becomes "0".
  FormatWide(value, kResultValueChars, L"%lu", static_cast<unsigned long>(errorCode));
  switch (installId) {
    case INSTALL_ID_SERVICE_PACK:
    case INSTALL_ID_SERVER_SERVICE_PACK:
      if (!WriteInstallResultInIni(value, kInstallResultKey, kServicePackResultFile,
                                   kServicePackStatusEvent)) {
        LOG_ERROR(L"WriteInstallResultInIniAndNotifyCA for SP Failed. (%lu)", ::GetLastError());
      }
      // Only a successful service pack sets the option-change event.
      if (errorCode == 0) {
        DWORD error = ERROR_SUCCESS;
        if (!OpenAndSetEvent(kOptionChangeEvent, EVENT_ALL_ACCESS, &error)) {
          LOG_ERROR(L"OpenEvent ( %s ) failed - Error Code (%lu).", kOptionChangeEvent, error);
        }
      }
      break;
    case INSTALL_ID_AGENT_UPGRADE:
    case INSTALL_ID_AGENT_MIGRATION:
      if (installId == INSTALL_ID_AGENT_MIGRATION) {
        LOG_INFO(L"Migration:Updating upresult.ini for event.");
      }
      if (!WriteInstallResultInIni(value, kInstallResultKey, kUpgradeResultFile,
                                   kUpgradeStatusEvent)) {
        LOG_ERROR(L"WriteInstallResultInIniAndNotifyCA for UP Failed. (%lu)", ::GetLastError());
      }
      break;
    default:  // the relay-client upgrade reports nothing here
      break;
  }
}

int RunClientAgentJob(const CommandLine& commandLine) {
  wchar_t url1[kCommandLineUrlMax + 1] = {};
  wchar_t url2[kCommandLineUrlMax + 1] = {};
  CopyWide(url1, kCommandLineUrlMax + 1, commandLine.url1);
  CopyWide(url2, kCommandLineUrlMax + 1, commandLine.url2);
  wchar_t productUrl1[kProductUrlSize] = {};
  wchar_t productUrl2[kProductUrlSize] = {};
  // "-cassp" URLs go to InstallVEXASP whole, separator included.
  if (commandLine.installId == INSTALL_ID_SERVICE_PACK) {
    SplitProductUrls(url1, url2, productUrl1, productUrl2);
  }

  int result = 1;
  DWORD errorCode = 0;
  LOG_INFO(L"calling InstallVEXASP.");
  if (!InstallVEXASP(url1, url2, commandLine.installId, &errorCode)) {
    LOG_ERROR(L"InstallVEXASP failed(%lu)", static_cast<unsigned long>(errorCode));
    result = 0;
  }
  // Reported whatever the outcome, with errorCode as InstallVEXASP left it.
  ReportClientAgentJob(commandLine.installId, errorCode);

  // An empty part after either separator leaves that buffer empty and skips the product install.
  if (productUrl1[0] != L'\0' && productUrl2[0] != L'\0') {
    errorCode = 0;
    LOG_INFO(L"calling CorvaneInstaller");
    if (!CorvaneInstaller(productUrl1, productUrl2, 0, &errorCode)) {
      LOG_ERROR(L"CorvaneInstaller failed(%lu)", static_cast<unsigned long>(errorCode));
    }
    // Signals FALSE here, against TRUE in the protection-product job. The product's own failure
    // leaves result unchanged.
    if (errorCode != DRIVER_ALREADY_RUNNING) SignalInstallationStatus(FALSE);
  }
  LOG_INFO(L"InstallVEXASP returns(%d)", result);
  return result;
}

}  // namespace

int RunRequestedJob(const CommandLine& commandLine) {
  // installId keeps its protection-product default unless argv[3] named a switch.
  if (commandLine.installId == INSTALL_ID_PROTECTION_PRODUCT) {
    return RunProtectionProductJob(commandLine);
  }
  return RunClientAgentJob(commandLine);
}
