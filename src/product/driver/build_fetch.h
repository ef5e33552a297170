// The download branch of the protection product job: the build moved from
// the all-users profile (automatic upgrade) or fetched from the server, and
// what a failed download leaves for the client agent. Both log as steps of
// the driver.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr wchar_t kDownloadStatusEvent[] = L"Global\\CVAV_Download_Status";
constexpr wchar_t kDownloadFailedEvent[] = L"Global\\CVAV_Download_Failed";

struct BuildFetchRequest {
  const wchar_t* url1;
  const wchar_t* url2;
  bool autoUpgrade;        // take the build from the all-users profile first
  BOOL alreadyDownloaded;  // the agent's build-downloaded flag
};

// Puts the build in the program folder's build\ folder. buildName and
// downloadUrl hold MAX_PATH characters; downloadUrl is set only when the
// build was fetched. False after a failed download, with *downloadError set
// to the download's own code.
bool FetchBuild(const BuildFetchRequest& request, wchar_t* buildName, wchar_t* downloadUrl,
                DWORD* downloadError);

// Records a failed download: the install actions and status record of its
// code and, when the agent's PTP status is set, the download source and the
// download-failed event. Nothing of the last two for a lack of disk space.
void ReportDownloadFailure(const wchar_t* url1, DWORD downloadError);
