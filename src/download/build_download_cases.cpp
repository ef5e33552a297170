// DownloadCVBuild: the manifest through the fixed cases 1 to 7, then the
// build file from the URL that delivered the manifest.
#include "download/build_download.h"

#include "download/build_download_job.h"
#include "run/report/error_codes.h"
#include "platform/wide_string.h"

namespace {

// Cases 1 to 7. Returns the index of the URL that delivered the manifest, or
// -1 when the job ends (errorCode set).
int FetchManifestByCases(BuildDownloadJob* job) {
  // Case 1 tries the first URL without a proxy. Every attempt overwrites errorCode with its
  // status, so after a failure errorCode holds the last attempt's code until a final code replaces
  // it.
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
              L"CASE 1: Download with 1st URL without Proxy Settings.");
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
              L"calling pfnCVDownloadFileEx(%s, %s) WITHOUT proxy settings.", job->manifestUrl[0],
              job->manifestPath);
  DWORD status = DownloadWithoutProxy(job->library, job->manifestUrl[0], job->manifestPath);
  *job->errorCode = status;
  if (status == DOWNLOAD_STATUS_SUCCESS) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                L"CASE 1: Download with 1st URL witout Proxy Settings. SUCCESSFUL.");
    return 0;
  }
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_WARN, L"pfnCVDownloadFileEx failed - Error Code (%d).",
              status);
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
              L"CASE 1: Download with 1st URL witout Proxy Settings. FAILED.");
  // Set as soon as the direct first-URL attempt fails. Only a direct second-URL success clears it
  // again, so a manifest fetched in case 4 or 5 leaves the job in proxy mode.
  job->proxyMode = true;

  // With equal URLs, a second direct attempt would repeat case 1, so it is skipped and only logged
  // as case 2.
  if (!job->urlsEqual) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                L"CASE 3: Download with 2nd URL without Proxy Settings.");
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                L"calling pfnCVDownloadFileEx(%s, %s) without proxy settings.", job->manifestUrl[1],
                job->manifestPath);
    status = DownloadWithoutProxy(job->library, job->manifestUrl[1], job->manifestPath);
    *job->errorCode = status;
    if (status == DOWNLOAD_STATUS_SUCCESS) {
      job->proxyMode = false;
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                  L"CASE 3: Download with 2nd URL witout Proxy Settings. SUCCESSFUL.");
      // Index 1 tells the caller to take the build file from the second server URL.
      return 1;
    }
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_WARN, L"pfnCVDownloadFileEx failed - Error Code (%d).",
                status);
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                L"CASE 3: Download with 2nd URL witout Proxy Settings. FAILED.");
  } else {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                L"CASE 2: Both URLS are same now trying with PROXY SETTTINGS.");
  }

  // Proxy settings are read only after both direct attempts have failed. Improper settings end the
  // job before any proxy attempt is made.
  if (ReadJobProxySettings(job) == ProxyReadOutcome::kImproper) {
    *job->errorCode = BUILD_DOWNLOAD_IMPROPER_PROXY;
    return -1;
  }

  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
              L"CASE 4: Download with 1st URL WITH Proxy Settings.");
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"calling pfnDownloadFileEx(%s, %s).",
              job->manifestUrl[0], job->manifestPath);
  status = DownloadWithJobProxy(job, job->manifestUrl[0], job->manifestPath);
  *job->errorCode = status;
  if (status == DOWNLOAD_STATUS_SUCCESS) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                L"CASE 4: Download with 1st URL WITH Proxy Settings. SUCCESSFUL.");
    return 0;
  }
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_WARN,
              L"CASE 4: Download with 1st URL WITH Proxy Settings. FAILED.");
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_WARN, L"pfnCVDownloadFileEx failed - Error Code (%d).",
              status);

  // Case 5 also runs only when the URLs differ. Equal URLs fall straight through to the final
  // failure.
  if (!job->urlsEqual) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                L"CASE 5: Download with 2nd URL WITH Proxy Settings.");
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"calling pfnDownloadFileEx(%s, %s).",
                job->manifestUrl[1], job->manifestPath);
    status = DownloadWithJobProxy(job, job->manifestUrl[1], job->manifestPath);
    *job->errorCode = status;
    if (status == DOWNLOAD_STATUS_SUCCESS) {
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                  L"CASE 5: Download with 2nd URL WITH Proxy Settings. SUCCESSFUL.");
      return 1;
    }
  } else {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"CASE 6: Both URLS are same.");
  }
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"pfnDownloadFileEx failed - Error Code (%d).",
              status);
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"CASE 7: ******FAILED WITH ALL CASES******.");
  *job->errorCode = BUILD_DOWNLOAD_FAILED;
  return -1;
}

}  // namespace

BOOL DownloadCVBuild(const wchar_t* firstUrl, const wchar_t* secondUrl, wchar_t* buildFileName,
                     BOOL clientAgent, DWORD* errorCode) {
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"start.");
  LOG_EXIT_ON_RETURN_AS(kBuildLogFunction);
  BuildDownloadJob job;  // its library is freed on every path, before the exit line
  job.clientAgent = clientAgent;
  if (!PrepareBuildDownload(&job, firstUrl, secondUrl, buildFileName, errorCode, false)) {
    return FALSE;
  }
  RotateManifest(&job);
  // current is 0 or 1, the URL that delivered the manifest, and it selects the server URL for the
  // build file below. A value of -1 means errorCode is already set.
  int current = FetchManifestByCases(&job);
  if (current < 0) return FALSE;

  if (!ReadManifests(&job)) {
    *errorCode = BUILD_DOWNLOAD_MANIFEST_UNREADABLE;
    return FALSE;
  }
  // Runs only when an earlier manifest existed. A changed build clears the library's download temp
  // through pfnCleanDownTemp, while an unchanged one keeps it. In both cases the old manifest is
  // deleted afterwards.
  if (job.hadOldManifest) {
    if (IsBuildChanged(job)) {
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"New and old build info are different.");
      job.library.pfnCleanDownTemp();
    } else {
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"New and old build info are same.");
    }
    DeleteOldManifest(&job);
  }
  // The caller's buffer gets the build name from the new manifest before the build file is
  // fetched, so it is filled even when a later step fails.
  CopyWide(buildFileName, MAX_PATH, job.newInfo.fileName);

  wchar_t buildUrl[MAX_PATH] = {};
  wchar_t localBuild[MAX_PATH] = {};
  // The build URL comes from the server URL that delivered the manifest: index 1 after case 3 or
  // 5, index 0 otherwise. Free space is then checked before anything is fetched.
  if (!ComposeBuildPaths(&job, job.serverUrl[current], buildUrl, localBuild)) return FALSE;
  if (!CheckBuildFreeSpace(&job, localBuild)) return FALSE;
  if (FetchBuildFile(&job, buildUrl, localBuild) != DOWNLOAD_STATUS_SUCCESS) return FALSE;
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"CV downloading complete.");
  // Success still depends on the length and MD5 check of the fetched file. A fetch that completes
  // but fails verification returns FALSE.
  return VerifyFetchedBuild(&job, localBuild) ? TRUE : FALSE;
}
