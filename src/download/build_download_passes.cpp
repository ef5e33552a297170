// DownloadCVBuild2: up to two passes, one per URL, each fetching the manifest
// without and then with proxy, then the build file.
#include "download/build_download.h"

#include "download/build_download_job.h"
#include "run/report/error_codes.h"
#include "integrity/av_download_flag.h"
#include "integrity/build_manifest.h"
#include "platform/wide_string.h"
#include "product/records/status_record.h"

namespace {

// kDone ends the pass loop in DownloadCVBuild2; kNextPass lets it try the second URL.
enum class PassOutcome { kDone, kNextPass };

// Manifest of one pass: CASE 1 without proxy, CASE 4 with proxy. kDone with
// *fetched false ends the job (errorCode set).
PassOutcome FetchManifest(BuildDownloadJob* job, int pass, bool* fetched) {
  *fetched = false;
  const wchar_t* manifestUrl = job->manifestUrl[pass];
  // With equal URLs the first pass is already the last, since there is no other server to fall
  // back to.
  bool lastPass = job->urlsEqual || pass == 1;

  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
              L"CASE 1: Download with 1st URL without Proxy Settings.");
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
              L"calling pfnCVDownloadFileEx(%s, %s) WITHOUT proxy settings.", manifestUrl,
              job->manifestPath);
  // The status is stored each time, so a job that ends here reports the download's own code unless
  // a later line replaces it.
  DWORD status = DownloadWithoutProxy(job->library, manifestUrl, job->manifestPath);
  *job->errorCode = status;
  if (status == DOWNLOAD_STATUS_SUCCESS) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                L"CASE 1: Download with 1st URL witout Proxy Settings. SUCCESSFUL.");
    *fetched = true;
    return PassOutcome::kDone;
  }
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_WARN, L"pfnCVDownloadFileEx failed - Error Code (%d).",
              status);
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
              L"CASE 1: Download with 1st URL witout Proxy Settings. FAILED.");
  // From here on, the build file also goes through the proxy route.
  job->proxyMode = true;

  // kFailed does not stop the pass: the proxy attempt goes ahead with the earlier record, and with
  // enabled not 1 that is one more direct attempt.
  if (ReadJobProxySettings(job) == ProxyReadOutcome::kImproper) {
    if (lastPass) {
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"CASE: ******FAILED WITH ALL CASES******.");
      *job->errorCode = BUILD_DOWNLOAD_IMPROPER_PROXY;
      return PassOutcome::kDone;
    }
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"Continue with URL (%d).", pass + 1);
    return PassOutcome::kNextPass;
  }

  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
              L"CASE 4: Download with 1st URL WITH Proxy Settings.");
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"calling pfnDownloadFileEx(%s, %s).", manifestUrl,
              job->manifestPath);
  status = DownloadWithJobProxy(job, manifestUrl, job->manifestPath);
  *job->errorCode = status;
  if (status == DOWNLOAD_STATUS_SUCCESS) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                L"CASE 4: Download with 1st URL WITH Proxy Settings. SUCCESSFUL.");
    *fetched = true;
    return PassOutcome::kDone;
  }
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_WARN,
              L"CASE 4: Download with 1st URL WITH Proxy Settings. FAILED.");
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"pfnCVDownloadFileEx failed - Error Code (%d).",
              status);
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"pfnDownloadFileEx failed - Error Code (%d).",
              status);
  // Only pass 0 with distinct URLs moves on. On the last pass, the download status is replaced by
  // the failed code.
  if (lastPass) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"CASE 7: ******FAILED WITH ALL CASES******.");
    *job->errorCode = BUILD_DOWNLOAD_FAILED;
    return PassOutcome::kDone;
  }
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"Continue with URL (%d).", pass + 1);
  return PassOutcome::kNextPass;
}

// One pass; kDone with *result set ends the job.
PassOutcome RunPass(BuildDownloadJob* job, int pass, wchar_t* buildFileName, wchar_t* buildUrlOut,
                    bool* alreadyDownloaded, BOOL* result) {
  *result = FALSE;
  // Rotating at the start of each pass moves a manifest fetched by the first pass aside before the
  // second fetch.
  RotateManifest(job);
  bool fetched = false;
  if (FetchManifest(job, pass, &fetched) == PassOutcome::kNextPass) return PassOutcome::kNextPass;
  if (!fetched) return PassOutcome::kDone;
  // Read from the freshly fetched manifest; it decides each fallback to the second URL after a
  // manifest was obtained.
  bool altLocation = IsAltDownloadLocationAllowed(job->manifestPath);

  if (!ReadManifests(job)) {
    // With equal URLs there is no second pass to try.
    if (altLocation && pass == 0 && !job->urlsEqual) {
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"Try with alternate URL.");
      return PassOutcome::kNextPass;
    }
    *job->errorCode = BUILD_DOWNLOAD_MANIFEST_UNREADABLE;
    WriteErrorLogInJson(BUILD_DOWNLOAD_MANIFEST_UNREADABLE);
    return PassOutcome::kDone;
  }
  // A changed build drops the caller's already-downloaded claim and the library's temp data, so
  // the file is fetched anew. In both branches the old manifest is deleted.
  if (job->hadOldManifest) {
    if (IsBuildChanged(*job)) {
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                  L"New and old build info are different and setting IsAvDownloaded flag off.");
      CheckAndTurnOFFAVDownlodedFlag();
      *alreadyDownloaded = false;
      job->library.pfnCleanDownTemp();
    } else {
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"New and old build info are same.");
    }
    DeleteOldManifest(job);
  }
  // Handed to the caller as soon as the manifest is read, before paths or free space are checked.
  CopyWide(buildFileName, MAX_PATH, job->newInfo.fileName);

  wchar_t buildUrl[MAX_PATH] = {};
  wchar_t localBuild[MAX_PATH] = {};
  if (!ComposeBuildPaths(job, job->serverUrl[pass], buildUrl, localBuild))
    return PassOutcome::kDone;
  if (!CheckBuildFreeSpace(job, localBuild)) return PassOutcome::kDone;

  // While alreadyDownloaded holds, the fetch is skipped, the existing local file goes straight to
  // verification, and buildUrlOut is left untouched.
  if (!*alreadyDownloaded) {
    if (FetchBuildFile(job, buildUrl, localBuild) != DOWNLOAD_STATUS_SUCCESS) {
      if (altLocation && !job->urlsEqual && pass == 0) {
        VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"Continue with next URL.");
        return PassOutcome::kNextPass;
      }
      return PassOutcome::kDone;
    }
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"CV downloading complete.");
    if (buildUrlOut != nullptr) CopyWide(buildUrlOut, MAX_PATH, buildUrl);
  }

  // A rejected file also turns the downloaded flag off before the job ends.
  if (!VerifyFetchedBuild(job, localBuild)) {
    CheckAndTurnOFFAVDownlodedFlag();
    return PassOutcome::kDone;
  }
  *result = TRUE;
  return PassOutcome::kDone;
}

}  // namespace

BOOL DownloadCVBuild2(const wchar_t* firstUrl, const wchar_t* secondUrl, wchar_t* buildFileName,
                      BOOL clientAgent, DWORD* errorCode, wchar_t* buildUrl,
                      BOOL alreadyDownloaded) {
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"start.");
  LOG_EXIT_ON_RETURN_AS(kBuildLogFunction);
  BuildDownloadJob job;  // its library is freed on every path, before the exit line
  job.clientAgent = clientAgent;
  if (!PrepareBuildDownload(&job, firstUrl, secondUrl, buildFileName, errorCode, true)) {
    return FALSE;
  }
  bool useDownloaded = alreadyDownloaded != FALSE;
  BOOL result = FALSE;
  // A second pass runs only after pass 0 returns kNextPass, which needs distinct URLs. result
  // stays FALSE unless verification succeeds, so two failed passes return FALSE with the code set
  // by the last step.
  for (int pass = 0; pass < 2; ++pass) {
    if (RunPass(&job, pass, buildFileName, buildUrl, &useDownloaded, &result) ==
        PassOutcome::kDone) {
      break;
    }
  }
  return result;
}
