// The steps both build downloads share, working on one job record that
// lives for one call. Every step logs as "DownloadCVBuild" (kBuildLogFunction).
#pragma once

#include <windows.h>

#include "download/download_library.h"
#include "integrity/manifest_records.h"
#include "run/log/log.h"
#include "vexamisc.h"

inline constexpr char kBuildLogFunction[] = "DownloadCVBuild";

struct BuildDownloadJob {
  DWORD* errorCode = nullptr;
  BOOL clientAgent = FALSE;
  wchar_t serverUrl[2][MAX_PATH] = {};    // each ends with "/"
  wchar_t manifestUrl[2][MAX_PATH] = {};  // serverUrl + "vexadef.ini"
  wchar_t programFolder[MAX_PATH] = {};   // ends with a backslash
  wchar_t storeFolder[MAX_PATH] = {};     // where manifest and build are kept
  wchar_t manifestPath[MAX_PATH] = {};
  wchar_t oldManifestPath[MAX_PATH] = {};
  bool urlsEqual = false;
  bool proxyMode = false;    // set once the manifest could not be fetched without proxy
  ProxySettings proxy = {};  // the last proper record read in this job
  bool hadOldManifest = false;
  BuildFileInfo oldInfo = {};
  BuildFileInfo newInfo = {};
  DownloadLibrary library;
};

enum class ProxyReadOutcome { kFailed, kImproper, kUsable };

// Argument checks (510), URLs with their final slash and the manifest URLs
// and local paths, all within MAX_PATH - 1 characters (510), the program
// folder (511), the library binding (800, 523, 524) and, with
// useBuildFolder, the build\ subfolder.
BOOL PrepareBuildDownload(BuildDownloadJob* job, const wchar_t* firstUrl, const wchar_t* secondUrl,
                          const wchar_t* buildFileName, DWORD* errorCode, bool useBuildFolder);

// Moves the manifest of the last run aside as the previous manifest.
void RotateManifest(BuildDownloadJob* job);

// "Now trying to download with Proxy Settings." and the proxy read; a proper
// record replaces job->proxy, a failed read keeps the one read before.
ProxyReadOutcome ReadJobProxySettings(BuildDownloadJob* job);

// One call with job->proxy (its fields when enabled is 1).
DWORD DownloadWithJobProxy(BuildDownloadJob* job, const wchar_t* url, const wchar_t* localPath);

// Reads the previous manifest (dropping it when unreadable) and the new one.
// False when the new manifest has no readable component section.
bool ReadManifests(BuildDownloadJob* job);

// True when there was a previous manifest and it named another build: another
// file name, length, MD5 or SHA-256 (one given where the other has none counts).
bool IsBuildChanged(const BuildDownloadJob& job);

// Deletes the previous manifest and clears had-old-manifest.
void DeleteOldManifest(BuildDownloadJob* job);

// Composes the build URL (serverUrl + file name) and the local build path
// (storeFolder + file name); a result over MAX_PATH - 1 characters is
// refused with 510.
bool ComposeBuildPaths(BuildDownloadJob* job, const wchar_t* serverUrl, wchar_t* buildUrl,
                       wchar_t* localBuild);

// Free space on the program folder's drive for the manifest's file length (522).
bool CheckBuildFreeSpace(BuildDownloadJob* job, const wchar_t* localBuild);

// Fetches the build file, with proxy in proxy mode; the status goes into the
// error code.
DWORD FetchBuildFile(BuildDownloadJob* job, const wchar_t* buildUrl, const wchar_t* localBuild);

// Length and MD5 against the new manifest; a rejected file is deleted after
// CleanDownTemp.
bool VerifyFetchedBuild(BuildDownloadJob* job, const wchar_t* localBuild);
