/*
 * Binds wirenet.dll for a download. LoadDownloadLibrary creates temp and temp\download under the
 * program folder, loads the library by full path, looks up its entry points and hands it the work
 * folder. The handle moves into the caller's DownloadLibrary only after every step has succeeded.
 * DownloadWithoutProxy and DownloadWithProxySettings wrap the download entry point.
 * ReleaseDownloadWorkFolder loads the library again on its own, without a job, to hand over or
 * clean the work folder.
 */
#include "download/download_library.h"

#include "platform/file_paths.h"
#include "platform/library_load.h"
#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "run/log/log.h"
#include "run/report/error_codes.h"

namespace {

const wchar_t kLibraryName[] = L"wirenet.dll";
const wchar_t kTempFolderName[] = L"temp";
// Relative to the program folder; LoadDownloadLibrary and ReleaseDownloadWorkFolder both build the
// same path from it.
const wchar_t kWorkFolderName[] = L"temp\\download";

bool CreateWorkFolders(const char* logFunction, const wchar_t* programFolder, wchar_t* workFolder) {
  wchar_t tempFolder[MAX_PATH] = {};
  // Both paths are composed before anything is created, so a too-long program folder leaves the
  // disk untouched.
  if (!JoinPath(tempFolder, MAX_PATH, programFolder, kTempFolderName) ||
      !JoinPath(workFolder, MAX_PATH, programFolder, kWorkFolderName)) {
    VEXA_LOG_AS(logFunction, LOG_LEVEL_ERROR, L"Download folder path too long (%s).",
                programFolder);
    return false;
  }
  if (!FolderExists(tempFolder)) {
    VEXA_LOG_AS(logFunction, LOG_LEVEL_INFO, L"temp directory is not available");
    // temp is only the parent folder, so a failure to create it is tolerated; a failure to create
    // temp\download fails the load.
    if (!::CreateDirectoryW(tempFolder, nullptr)) {
      VEXA_LOG_AS(logFunction, LOG_LEVEL_WARN,
                  L"CreateDirectory gets failed to create temp directory..continue");
    }
  }
  VEXA_LOG_AS(logFunction, LOG_LEVEL_INFO, L"Checking if (%s) folder exists.", workFolder);
  if (!FolderExists(workFolder)) {
    VEXA_LOG_AS(logFunction, LOG_LEVEL_INFO, L"(%s) folder does not exists. So creating it.",
                workFolder);
    if (!::CreateDirectoryW(workFolder, nullptr)) {
      VEXA_LOG_AS(logFunction, LOG_LEVEL_ERROR, L"CreateDirectory failed - Error Code (%d).",
                  ::GetLastError());
      return false;
    }
  }
  return true;
}

template <typename Fn>
Fn FindEntryPoint(HMODULE module, const char* name) {
  // Casts the exported address to the typed pointer; a missing export yields null, which each
  // caller checks.
  return reinterpret_cast<Fn>(::GetProcAddress(module, name));
}

}  // namespace

BOOL LoadDownloadLibrary(const char* logFunction, const wchar_t* programFolder,
                         DownloadLibrary* library, DWORD* errorCode) {
  wchar_t workFolder[MAX_PATH] = {};
  if (!CreateWorkFolders(logFunction, programFolder, workFolder)) {
    *errorCode = DOWNLOAD_WORK_FOLDER_FAILED;
    return FALSE;
  }

  wchar_t libraryPath[MAX_PATH] = {};
  if (!JoinPath(libraryPath, MAX_PATH, programFolder, kLibraryName)) {
    VEXA_LOG_AS(logFunction, LOG_LEVEL_ERROR, L"Library path too long (%s).", programFolder);
    *errorCode = DOWNLOAD_LIBRARY_NOT_LOADED;
    return FALSE;
  }
  VEXA_LOG_AS(logFunction, LOG_LEVEL_INFO, L"calling LoadLibrary(%s).", libraryPath);
  // ScopedLibrary frees the module on every early return below.
  ScopedLibrary module(LoadLibraryByFullPath(libraryPath));
  if (!module) {
    VEXA_LOG_AS(logFunction, LOG_LEVEL_ERROR, L"LoadLibrary failed - Error Code (%d).",
                ::GetLastError());
    *errorCode = DOWNLOAD_LIBRARY_NOT_LOADED;
    return FALSE;
  }

  auto pfnCleanDownTemp = FindEntryPoint<CleanDownTempFn>(module.get(), "CleanDownTemp");
  auto pfnSetupdatepath = FindEntryPoint<SetupdatepathFn>(module.get(), "Setupdatepath");
  auto pfnCVDownloadFileEx = FindEntryPoint<CVDownloadFileExFn>(module.get(), "CVDownloadFileEx");
  // All three entry points are required; any one missing fails the load.
  if (pfnCleanDownTemp == nullptr || pfnSetupdatepath == nullptr ||
      pfnCVDownloadFileEx == nullptr) {
    VEXA_LOG_AS(logFunction, LOG_LEVEL_ERROR, L"GetProcAddress failed - Error Code (%d).",
                ::GetLastError());
    *errorCode = DOWNLOAD_LIBRARY_ENTRY_POINT_MISSING;
    return FALSE;  // module frees the library
  }

  // Called before the module moves into library, so the library knows its work folder before the
  // first download.
  pfnSetupdatepath(workFolder);
  library->module = std::move(module);
  library->pfnCleanDownTemp = pfnCleanDownTemp;
  library->pfnSetupdatepath = pfnSetupdatepath;
  library->pfnCVDownloadFileEx = pfnCVDownloadFileEx;
  return TRUE;
}

DWORD DownloadWithoutProxy(const DownloadLibrary& library, const wchar_t* url,
                           const wchar_t* localPath) {
  // Null server and credentials with port 0 request a direct connection.
  return library.pfnCVDownloadFileEx(url, localPath, 0, nullptr, 0, nullptr, nullptr);
}

DWORD DownloadWithProxySettings(const DownloadLibrary& library, const wchar_t* url,
                                const wchar_t* localPath, const ProxySettings& proxy) {
  // Any enabled value other than 1, including 0 in a value-initialized record, falls back to a
  // direct download.
  if (proxy.enabled != 1) return DownloadWithoutProxy(library, url, localPath);
  return library.pfnCVDownloadFileEx(url, localPath, 0, proxy.serverName, proxy.port,
                                     proxy.userName, proxy.password);
}

void ReleaseDownloadWorkFolder(bool cleanTemp) {
  wchar_t programFolder[MAX_PATH] = {};
  // Every failure on the way simply returns; nothing is reported.
  if (!GetModulePath(programFolder) || !AppendBackslash(programFolder, MAX_PATH)) return;
  wchar_t workFolder[MAX_PATH] = {};
  wchar_t libraryPath[MAX_PATH] = {};
  if (!JoinPath(workFolder, MAX_PATH, programFolder, kWorkFolderName) ||
      !JoinPath(libraryPath, MAX_PATH, programFolder, kLibraryName) || !FolderExists(workFolder)) {
    return;
  }
  ScopedLibrary module(LoadLibraryByFullPath(libraryPath));
  if (!module) return;
  auto pfnSetupdatepath = FindEntryPoint<SetupdatepathFn>(module.get(), "Setupdatepath");
  auto pfnCleanDownTemp = FindEntryPoint<CleanDownTempFn>(module.get(), "CleanDownTemp");
  // A clean-up needs both entry points; without either, neither is called.
  if (pfnSetupdatepath == nullptr || (cleanTemp && pfnCleanDownTemp == nullptr)) return;
  pfnSetupdatepath(workFolder);
  // Without cleanTemp, the folder is only handed over.
  if (cleanTemp) pfnCleanDownTemp();
}
