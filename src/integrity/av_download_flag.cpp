/*
 * Reads the build-downloaded flag and clears it when it is set; failures are only logged and the
 * caller carries on.
 */
#include "integrity/av_download_flag.h"

#include "run/log/log.h"
#include "vexamisc.h"

void CheckAndTurnOFFAVDownlodedFlag() {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  unsigned char downloaded = 0;
  if (!GetIsAVBuildDownloaded(&downloaded)) {
    LOG_ERROR(L"GetIsAVBuildDownloaded failed");
    // A failed read is treated as a clear flag, so nothing is cleared.
    downloaded = 0;
  }
  LOG_INFO(L"IsAVDownloaded When Build Consitancy failed:(%d)", static_cast<int>(downloaded));
  if (downloaded) {
    if (SetIsAVBuildDownloaded(0)) {
      LOG_INFO(L"SetIsAVBuildDownloaded Turn off successfully.");
    } else {
      LOG_ERROR(L"SetIsAVBuildDownloaded failed.");
    }
  }
}
