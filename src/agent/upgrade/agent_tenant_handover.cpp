/*
 * Moves the tenant configuration between the installed agent's program folder and the download
 * folder around an upgrade. CopyInstalledTenantConfig handles the configuration package of the
 * download, and PrepareTenantConfigForSetup runs before the setup starts. Both return at once for
 * a migration. Paths are joined by plain concatenation, so both folders must end in a backslash.
 */
#include "agent/upgrade/agent_tenant_handover.h"

#include <string>

#include "agent/tenant/tenant_prepare.h"
#include "agent/tenant/tenant_write.h"
#include "platform/wide_string.h"
#include "run/log/log.h"
#include "run/report/install_ids.h"

namespace {

const char kLogFunction[] = "DownloadAndInstallCA";

const wchar_t kTenantConfigName[] = L"clagnt.dat";

}  // namespace

void CopyInstalledTenantConfig(int installId, const wchar_t* programFolder,
                               const wchar_t* downloadFolder) {
  if (installId == INSTALL_ID_AGENT_MIGRATION) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO,
                L"Migration case don't copy the clagnt.dat in temp it is already copied by CA.");
    return;
  }
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO,
              L"Not Migration case going to copy the clagnt.dat in temp.");
  wchar_t installed[MAX_PATH] = {};
  if (!CopyWide(installed, MAX_PATH, programFolder) ||
      !AppendWide(installed, MAX_PATH, kTenantConfigName)) {
    // Refused rather than cut: a cut path would name another file.
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"StringCchCat() failed, Exit.");
    return;
  }
  // The flag is switched off in the installed copy first, so the copy made below already carries
  // 0. A failure here is only logged, and the copy still goes ahead.
  if (SetDetectOtherAV(0, installed)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"updating the detectotherAV successfull.");
  } else {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"updating the detectotherAV Failed.");
  }
  const std::wstring copy = std::wstring(downloadFolder) + kTenantConfigName;
  // FALSE lets the copy overwrite a configuration already in the download folder.
  if (!::CopyFileW(installed, copy.c_str(), FALSE)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"CopyFile() failed for dat file");
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"CopyFile (%s, %s) - Error Code (%lu).", installed,
                copy.c_str(), ::GetLastError());
  }
}

bool PrepareTenantConfigForSetup(int installId, const wchar_t* programFolder,
                                 const wchar_t* downloadFolder) {
  if (installId == INSTALL_ID_AGENT_MIGRATION) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO,
                L"Migration case so not calling  PrepareCAPackgerConfig.");
    return true;
  }
  const std::wstring newFile = std::wstring(downloadFolder) + kTenantConfigName;
  const std::wstring installedFile = std::wstring(programFolder) + kTenantConfigName;
  // The downloaded file is the first argument and the installed one the second. This call's
  // failure is the only false result.
  if (!PrepareCAPackgerConfig(newFile.c_str(), installedFile.c_str())) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"PrepareCAPackgerConfig failed");
    return false;
  }
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"updating the detectotherAV flag2");
  // Set again on the download copy after the prepare step. A failure is only a warning, and the
  // result stays true.
  if (!SetDetectOtherAV(0, newFile.c_str())) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_WARN, L"updating the detectotherAV Failed.");
  }
  return true;
}
