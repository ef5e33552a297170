/*
 * Puts the build in place for the driver and records a failed fetch. FetchBuild tries the copy
 * from the all-users profile when the request asks for it, and downloads the build when that copy
 * fails or is not asked for. When FetchBuild returns false, the driver passes the download's code
 * to ReportDownloadFailure. ReportDownloadFailure writes the install actions and status record
 * and, if PTP status is set, stores the download source and signals the agent's download-failed
 * event.
 */
#include "product/driver/build_fetch.h"

#include "agent/relay_minor/download_source.h"
#include "download/build_download.h"
#include "platform/named_event.h"
#include "product/driver/auto_upgrade_copy.h"
#include "product/records/install_action_list.h"
#include "product/records/status_record.h"
#include "run/report/agent_data_items.h"
#include "run/report/client_blob_data.h"
#include "product/driver/driver_log.h"
#include "vexamisc.h"
#include "run/report/error_codes.h"

namespace {

// Install action numbers passed to WriteErrorLog.
enum : DWORD {
  ACTION_DOWNLOAD_FAILED = 12,
  ACTION_NO_DISK_SPACE = 24,
};

// Install action of a network library status, 0 for none.
DWORD NetworkAction(DWORD downloadError) {
  // Statuses 102 to 105 map to actions 29 to 32. Any other status gives 0, so the caller writes
  // only the general action 12.
  switch (downloadError) {
    case 102:
      return 29;  // connectivity
    case 103:
      return 30;  // internal network error
    case 104:
      return 31;  // server file not found
    case 105:
      return 32;  // server down
    default:
      return 0;
  }
}

// The agent keeps the source of the last download in item 65: a source of 1
// stays 2 and a source of 3 stays 0 while the stored one says so.
void StoreDownloadSource(DWORD source) {
  // Any other value, such as the 0xFFFFFFFF left by a failed GetAVDownloadSrc, leaves item 65
  // unchanged.
  if (source != 1 && source != 2 && source != 3) return;
  DWORD previous = 0;
  // When the read fails, previous stays 0.
  if (!GetClientBlobData(DB_ID_AV_DOWNLOAD_SOURCE, &previous, sizeof previous)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"SetClientBlobData() failed for id : %d.",
                static_cast<int>(DB_ID_AV_DOWNLOAD_SOURCE));
  }
  // Worked cases: new 1 with stored 2 is kept as 2; new 3 with stored 0 (or a failed read) becomes
  // 1; anything else is stored as given.
  if (source == 1 && previous == 2) source = 2;
  if (source == 3 && previous == 0) source = 1;
  if (!SetClientBlobData(DB_ID_AV_DOWNLOAD_SOURCE, &source, sizeof source)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"SetClientBlobData() failed for id : %d.",
                static_cast<int>(DB_ID_AV_DOWNLOAD_SOURCE));
  }
}

}  // namespace

bool FetchBuild(const BuildFetchRequest& request, wchar_t* buildName, wchar_t* downloadUrl,
                DWORD* downloadError) {
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"calling DownloadCVBuild2.");
  bool copied = false;
  if (request.autoUpgrade) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"Auto upgrade case so copying the file");
    copied = CopyAutoUpgradeBuild(buildName, MAX_PATH);
  }
  // A successful copy skips the download, leaving downloadUrl and *downloadError untouched.
  if (copied) return true;
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"Going for AV download.");
  DWORD error = 0;
  if (!DownloadCVBuild2(request.url1, request.url2, buildName, FALSE, &error, downloadUrl,
                        request.alreadyDownloaded)) {
    *downloadError = error;
    return false;
  }
  return true;
}

void ReportDownloadFailure(const wchar_t* url1, DWORD downloadError) {
  // Lack of disk space records only action 24, in both the log and the status record, with no
  // source or event.
  if (downloadError == DOWNLOAD_NO_DISK_SPACE) {
    WriteErrorLog(ACTION_NO_DISK_SPACE);
    WriteErrorLogInJson(ACTION_NO_DISK_SPACE);
    return;
  }
  const DWORD networkAction = NetworkAction(downloadError);
  // The specific network action, when there is one, goes in before the general download-failed
  // action.
  if (networkAction != 0) WriteErrorLog(networkAction);
  WriteErrorLog(ACTION_DOWNLOAD_FAILED);
  WriteErrorLogInJson(BUILD_DOWNLOAD_FAILED);

  unsigned char ptpStatus = 0;
  // Both the call's return and the status must equal 1.
  if (GetPTPStatus(&ptpStatus) == 1 && ptpStatus == 1) {
    DWORD source = 0xFFFFFFFF;
    if (!GetAVDownloadSrc(url1, &source)) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"GetAVDownloadSrc failed");
    }
    StoreDownloadSource(source);
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO,
                L"Calling Before OpenEvent (AV_Download_Failed)");
    DWORD error = ERROR_SUCCESS;
    // On failure, error receives the code that is logged.
    if (!OpenAndSetEvent(kDownloadFailedEvent, EVENT_MODIFY_STATE, &error)) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR,
                  L"OpenEvent (AV_Download_failed) failed - Error Code (%lu).", error);
    }
  }
}
