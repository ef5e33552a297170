/*
 * Carries out the steps of a build download on one BuildDownloadJob, and the caller calls them in
 * order. PrepareBuildDownload derives the folder URLs, manifest URLs and local paths, and binds
 * the download library. RotateManifest moves the last manifest aside, and ReadManifests parses the
 * old and new manifests into oldInfo and newInfo for IsBuildChanged to compare. ComposeBuildPaths,
 * CheckBuildFreeSpace, FetchBuildFile and VerifyFetchedBuild then work from newInfo. Every failure
 * is written through job->errorCode, so PrepareBuildDownload must have bound it before any other
 * step runs. Proxy mode and the last usable proxy record stay on the job from one step to the
 * next.
 */
#include "download/build_download_job.h"

#include <cstring>
#include <cwchar>

#include "run/report/error_codes.h"
#include "download/free_space_request.h"
#include "download/proxy_record.h"
#include "integrity/build_manifest.h"
#include "integrity/disk_space.h"
#include "integrity/file_consistency.h"
#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/wide_string.h"

namespace {

// Name of the manifest both on the server and in the store folder; the copy kept from the previous
// run uses the second name.
const wchar_t kManifestName[] = L"vexadef.ini";
const wchar_t kOldManifestName[] = L"old_vexadef.ini";

// A server folder URL (ending with "/") and a name on it.
bool JoinUrl(wchar_t* out, const wchar_t* folderUrl, const wchar_t* name) {
  return CopyWide(out, MAX_PATH, folderUrl) && AppendWide(out, MAX_PATH, name);
}

// The URL with a final "/"; false when that does not fit.
bool CopyFolderUrl(wchar_t* out, const wchar_t* url) {
  if (!CopyWide(out, MAX_PATH, url)) return false;
  size_t length = std::wcslen(out);
  if (length > 0 && out[length - 1] == L'/') return true;
  return AppendWide(out, MAX_PATH, L"/");
}

// Logs the two parts that were being joined, sets the invalid-parameters code and returns false,
// so callers can return its result directly, also as a BOOL.
bool RefuseTooLong(BuildDownloadJob* job, const wchar_t* what, const wchar_t* first,
                   const wchar_t* second) {
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"%s too long (%s%s).", what, first, second);
  *job->errorCode = BUILD_DOWNLOAD_INVALID_PARAMETERS;
  return false;
}

// A SHA-256 that one manifest gives and the other does not, or gives
// differently, names another build, as another MD5 does.
bool SameSha256(const ManifestSha256& a, const ManifestSha256& b) {
  // Different expectations already mean a different build. The digest bytes are compared only when
  // both expect a digest; otherwise a matching expectation alone counts as the same.
  if (a.expectation != b.expectation) return false;
  return a.expectation != Sha256Expectation::kDigest ||
         std::memcmp(a.digest, b.digest, kSha256DigestSize) == 0;
}

bool SameBuild(const BuildFileInfo& a, const BuildFileInfo& b) {
  // Every field must match exactly, and both the file name and MD5 text compares are
  // case-sensitive, so MD5 text "AB" against "ab" counts as another build.
  return std::wcscmp(a.fileName, b.fileName) == 0 && std::strcmp(a.md5Text, b.md5Text) == 0 &&
         a.fileLength == b.fileLength && SameSha256(a.sha256, b.sha256);
}

}  // namespace

BOOL PrepareBuildDownload(BuildDownloadJob* job, const wchar_t* firstUrl, const wchar_t* secondUrl,
                          const wchar_t* buildFileName, DWORD* errorCode, bool useBuildFolder) {
  // Without an error code there is nowhere to report a failure, so only a log line results and
  // job->errorCode stays null.
  if (errorCode == nullptr) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"Invalid Parameters.");
    return FALSE;
  }
  // Bound first so RefuseTooLong and later steps can write through it. The preset
  // invalid-parameters code is what every early return below reports unless it sets its own.
  job->errorCode = errorCode;
  *errorCode = BUILD_DOWNLOAD_INVALID_PARAMETERS;
  // buildFileName is only checked for null here; nothing below in this function reads it.
  if (firstUrl == nullptr || secondUrl == nullptr || buildFileName == nullptr) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"Invalid Parameters.");
    return FALSE;
  }
  // A URL or path that does not fit is refused before anything is fetched:
  // a shortened one would name another file.
  const wchar_t* urls[2] = {firstUrl, secondUrl};
  // Both URLs are checked before the program folder is looked up, so an over-long second URL fails
  // preparation even when the first one fits.
  for (int i = 0; i < 2; ++i) {
    if (!CopyFolderUrl(job->serverUrl[i], urls[i])) {
      return RefuseTooLong(job, L"URL", urls[i], L"/");
    }
    if (!JoinUrl(job->manifestUrl[i], job->serverUrl[i], kManifestName)) {
      return RefuseTooLong(job, L"URL", job->serverUrl[i], kManifestName);
    }
  }

  // programFolder gains a trailing backslash, which the joins below and LoadDownloadLibrary rely
  // on.
  if (!GetModulePath(job->programFolder) || !AppendBackslash(job->programFolder, MAX_PATH)) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"GetModulePath failed.");
    *errorCode = BUILD_DOWNLOAD_NO_PROGRAM_FOLDER;
    return FALSE;
  }
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"ServerDirectory:-%s", job->serverUrl[0]);
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"ClientDirectory:-%s", job->programFolder);
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"ServerDirectory2:-%s", job->serverUrl[1]);

  // With useBuildFolder the manifest and build are kept in programFolder + "build\"; otherwise
  // they sit directly in the program folder.
  const wchar_t* storeSubfolder = useBuildFolder ? L"build\\" : L"";
  if (!JoinPath(job->storeFolder, MAX_PATH, job->programFolder, storeSubfolder)) {
    return RefuseTooLong(job, L"Path", job->programFolder, storeSubfolder);
  }
  if (!JoinPath(job->manifestPath, MAX_PATH, job->storeFolder, kManifestName)) {
    return RefuseTooLong(job, L"Path", job->storeFolder, kManifestName);
  }
  if (!JoinPath(job->oldManifestPath, MAX_PATH, job->storeFolder, kOldManifestName)) {
    return RefuseTooLong(job, L"Path", job->storeFolder, kOldManifestName);
  }

  // The library is loaded before the build folder is created; its own failures set their codes
  // through errorCode.
  if (!LoadDownloadLibrary("DownloadCVBuild", job->programFolder, &job->library, errorCode)) {
    return FALSE;
  }

  if (useBuildFolder && !FolderExists(job->storeFolder)) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"build directory is not available");
    // A failed creation only logs a warning, and preparation still succeeds.
    if (!::CreateDirectoryW(job->storeFolder, nullptr)) {
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_WARN,
                  L"CreateDirectory gets failed to create build directory..continue");
    }
  }
  job->urlsEqual = _wcsicmp(job->serverUrl[0], job->serverUrl[1]) == 0;
  return TRUE;
}

void RotateManifest(BuildDownloadJob* job) {
  // A current manifest first displaces any older copy and is then renamed to it. Delete and move
  // failures are only logged, and hadOldManifest is set either way.
  if (FileExists(job->manifestPath)) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"(%s) already exists.", job->manifestPath);
    if (FileExists(job->oldManifestPath)) {
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"(%s) already exists. So delete it.",
                  job->oldManifestPath);
      if (!::DeleteFileW(job->oldManifestPath)) {
        VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"DeleteFile failed - Error Code (%d).",
                    ::GetLastError());
      }
    }
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"Rename (%s) to (%s).", job->manifestPath,
                job->oldManifestPath);
    if (!::MoveFileW(job->manifestPath, job->oldManifestPath)) {
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"MoveFile failed - Error Code (%d).",
                  ::GetLastError());
    }
    job->hadOldManifest = true;
  } else if (FileExists(job->oldManifestPath)) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"(%s) already exists.", job->oldManifestPath);
    job->hadOldManifest = true;
  }
}

// Only a usable record overwrites job->proxy. A failed read returns kFailed and leaves the record
// held before: value-initialized, unless an earlier call stored one.
ProxyReadOutcome ReadJobProxySettings(BuildDownloadJob* job) {
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"Now trying to download with Proxy Settings.");
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"calling ReadProxySettings.");
  ProxySettings proxy;
  if (!ReadProxyRecord(&proxy)) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"ReadProxySettings failed.");
    return ProxyReadOutcome::kFailed;
  }
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"ReadProxySettings successful.");
  VEXA_LOG_AS(
      kBuildLogFunction, LOG_LEVEL_INFO,
      proxy.enabled == 1 ? L"PROXY SETTINGS ARE ENABLED." : L"PROXY SETTINGS ARE DISABLED.");
  // Checked only after a successful read; an improper record is never stored in the job.
  if (IsImproperProxyData(proxy)) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"ReadProxySettings: Imporper poxy data.");
    return ProxyReadOutcome::kImproper;
  }
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
              L"The Proxy Server Name is (%s) and Proxy port no is (%d).", proxy.serverName,
              static_cast<int>(proxy.port));
  // This copy is what DownloadWithJobProxy and FetchBuildFile use later in the job.
  job->proxy = proxy;
  return ProxyReadOutcome::kUsable;
}

DWORD DownloadWithJobProxy(BuildDownloadJob* job, const wchar_t* url, const wchar_t* localPath) {
  // Uses whatever job->proxy holds; with enabled not 1, the call goes out without a proxy.
  return DownloadWithProxySettings(job->library, url, localPath, job->proxy);
}

bool ReadManifests(BuildDownloadJob* job) {
  // An unreadable old manifest is deleted, which clears hadOldManifest, and the library's temp
  // data is discarded so the build starts over. The new manifest is still read afterwards.
  if (job->hadOldManifest) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"Calling GetBuildInfo for (%s).",
                job->oldManifestPath);
    if (!GetBuildInfo(job->clientAgent, job->oldManifestPath, &job->oldInfo)) {
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_WARN,
                  L"GetBuildInfo Old failed. So Delete file and download from start.");
      VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_WARN, L"GetBuildInfo Old failed.");
      DeleteOldManifest(job);
      job->library.pfnCleanDownTemp();
    }
  }
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"Calling GetBuildInfo for (%s).",
              job->manifestPath);
  // newInfo feeds every later step; on failure this returns false and the caller decides whether
  // another URL is worth trying.
  if (!GetBuildInfo(job->clientAgent, job->manifestPath, &job->newInfo)) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"GetBuildInfo failed.");
    return false;
  }
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"GetBuildInfo successful - buildname(%s).",
              job->newInfo.fileName);
  return true;
}

bool IsBuildChanged(const BuildDownloadJob& job) {
  // False without a previous manifest, so a first run never counts as changed. Equal names, MD5
  // and length, with a SHA-256 in only one manifest, still count as changed.
  return job.hadOldManifest && !SameBuild(job.oldInfo, job.newInfo);
}

void DeleteOldManifest(BuildDownloadJob* job) {
  // hadOldManifest is cleared even when the delete fails, so this file is not compared again in
  // the job.
  if (!::DeleteFileW(job->oldManifestPath)) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"DeleteFile (%s) failed - Error Code (%d).",
                job->oldManifestPath, ::GetLastError());
  }
  job->hadOldManifest = false;
}

bool ComposeBuildPaths(BuildDownloadJob* job, const wchar_t* serverUrl, wchar_t* buildUrl,
                       wchar_t* localBuild) {
  // Needs newInfo from ReadManifests. serverUrl must end in "/", as each job->serverUrl entry
  // does.
  if (!JoinUrl(buildUrl, serverUrl, job->newInfo.fileName)) {
    return RefuseTooLong(job, L"URL", serverUrl, job->newInfo.fileName);
  }
  if (!JoinPath(localBuild, MAX_PATH, job->storeFolder, job->newInfo.fileName)) {
    return RefuseTooLong(job, L"Path", job->storeFolder, job->newInfo.fileName);
  }
  return true;
}

bool CheckBuildFreeSpace(BuildDownloadJob* job, const wchar_t* localBuild) {
  // ANSI buffer, because GetDriveRootAnsi and IsDiskFreeSpaceAvailable take a char string.
  char driveRoot[MAX_PATH] = {};
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"Calculating required free space.");
  WIN32_FILE_ATTRIBUTE_DATA existing = {};
  if (::GetFileAttributesExW(localBuild, GetFileExInfoStandard, &existing)) {
    // The length joins the high and low 32-bit halves: high 1 and low 0 give 4294967296 bytes. It
    // only feeds the logged estimate.
    ULONGLONG existingLength =
        (static_cast<ULONGLONG>(existing.nFileSizeHigh) << 32) | existing.nFileSizeLow;
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"File (%s) already exists. FileSize (%I64u).",
                localBuild, existingLength);
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"Required free space (%I64d).",
                RemainingFreeSpaceEstimate(job->newInfo.fileLength, existingLength));
  }
  // The whole file length must be free: a partial file does not count. A
  // folder without a drive root cannot be measured: an empty root would
  // measure the current drive instead.
  bool haveRoot = GetDriveRootAnsi(job->programFolder, driveRoot, MAX_PATH);
  if (!haveRoot) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"No drive root in (%s).", job->programFolder);
  }
  // A missing drive root also reports the no-disk-space code.
  if (!haveRoot || !IsDiskFreeSpaceAvailable(driveRoot, job->newInfo.fileLength)) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"IsDiskFreeSpaceAvailable failed.");
    *job->errorCode = DOWNLOAD_NO_DISK_SPACE;
    return false;
  }
  return true;
}

DWORD FetchBuildFile(BuildDownloadJob* job, const wchar_t* buildUrl, const wchar_t* localBuild) {
  DWORD status = 0;
  // proxyMode is set once the manifest needed the proxy route, so the build file takes the same
  // route.
  if (job->proxyMode) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"calling pfnDownloadFileEx.");
    status = DownloadWithJobProxy(job, buildUrl, localBuild);
  } else {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO,
                L"calling pfnCVDownloadFileEx(%s, %s) WITHOUT proxy settings.", buildUrl,
                localBuild);
    status = DownloadWithoutProxy(job->library, buildUrl, localBuild);
  }
  *job->errorCode = status;
  // The status, success included, has already replaced the caller's code, so a later failure must
  // set its own.
  if (status != DOWNLOAD_STATUS_SUCCESS) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"download failed - Error Code (%d).", status);
  }
  return status;
}

bool VerifyFetchedBuild(BuildDownloadJob* job, const wchar_t* localBuild) {
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"Before calling VerifyBuildConsistency.");
  // Checks the fetched file against the length and hashes that the new manifest gives.
  if (VerifyBuildConsistency(localBuild, &job->newInfo)) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_INFO, L"After calling VerifyBuildConsistency.");
    return true;
  }
  VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"VerifyBuildConsistency failed.");
  // The library's temp data is discarded before the local build is deleted. A file that is already
  // gone is not logged as an error.
  job->library.pfnCleanDownTemp();
  if (!::DeleteFileW(localBuild) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    VEXA_LOG_AS(kBuildLogFunction, LOG_LEVEL_ERROR, L"DeleteFile (%s) failed - Error Code (%d).",
                localBuild, ::GetLastError());
  }
  return false;
}
