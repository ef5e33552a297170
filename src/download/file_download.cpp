/*
 * INET_DownloadFile2 fetches one URL to a local path, first directly and then once with the stored
 * proxy record. It binds the download library for the call and frees it on every path once binding
 * has succeeded. DownloadFile calls it for a first URL and, after a failure, for an optional
 * second one, reporting through the caller's error code.
 */
#include "download/file_download.h"

#include <cwchar>

#include "run/report/error_codes.h"
#include "download/download_library.h"
#include "download/proxy_record.h"
#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "run/log/log.h"

namespace {

const char kLogFunction[] = "INET_DownloadFile2";

// Frees the library; logged as a step of INET_DownloadFile2.
void FreeDownloadLibrary(DownloadLibrary* library) {
  // release() hands the handle over, so the ScopedLibrary does not free it a second time when
  // library goes out of scope.
  if (::FreeLibrary(library->module.release())) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"FreeLibrary suucessful.");
  } else {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"FreeLibrary failed - Error Code (%d).",
                static_cast<int>(::GetLastError()));
  }
}

}  // namespace

BOOL INET_DownloadFile2(const wchar_t* url, const wchar_t* localPath, DWORD* errorCode) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // Without an error code, the only trace of the failure is the log line.
  if (errorCode == nullptr) {
    LOG_ERROR(L"pdwErrorCode is NULL.");
    return FALSE;
  }
  if (url == nullptr || localPath == nullptr) {
    LOG_ERROR(L"Invalid parameters.");
    *errorCode = FILE_DOWNLOAD_INVALID_PARAMETERS;
    return FALSE;
  }
  // Refused rather than cut: a shortened URL or path names another file.
  wchar_t fileUrl[MAX_PATH] = {};
  wchar_t filePath[MAX_PATH] = {};
  // Both values are copied into MAX_PATH buffers before the library is loaded, so the length
  // limits are enforced up front.
  if (!CopyWide(fileUrl, MAX_PATH, url)) {
    LOG_ERROR(L"URL too long (%u characters).", static_cast<unsigned>(std::wcslen(url)));
    *errorCode = FILE_DOWNLOAD_INVALID_PARAMETERS;
    return FALSE;
  }
  if (!CopyWide(filePath, MAX_PATH, localPath)) {
    LOG_ERROR(L"Local path too long (%u characters).",
              static_cast<unsigned>(std::wcslen(localPath)));
    *errorCode = FILE_DOWNLOAD_INVALID_PARAMETERS;
    return FALSE;
  }

  wchar_t programFolder[MAX_PATH] = {};
  if (!GetModulePath(programFolder) || !AppendBackslash(programFolder, MAX_PATH)) {
    LOG_ERROR(L"GetModulePath failed.");
    *errorCode = FILE_DOWNLOAD_NO_PROGRAM_FOLDER;
    return FALSE;
  }

  DownloadLibrary library;
  // Logged under this function's name; on failure, errorCode already holds the code set by the
  // binding.
  if (!LoadDownloadLibrary(__func__, programFolder, &library, errorCode)) return FALSE;

  LOG_INFO(L"calling pfnCVAC3DownloadFileEx(%s, %s) WITHOUT using proxy settings.", fileUrl,
           filePath);
  // A direct success returns with errorCode untouched and without discarding temp data.
  if (DownloadWithoutProxy(library, fileUrl, filePath) == DOWNLOAD_STATUS_SUCCESS) {
    LOG_INFO(L"pfnCVAC3DownloadFileEx successful.");
    LOG_INFO(L"calling FreeLibrary.");
    FreeDownloadLibrary(&library);
    return TRUE;
  }

  LOG_WARN(L"pfnCVAC3DownloadFileEx failed.");
  LOG_INFO(L"Now trying to download with Proxy Settings.");
  LOG_INFO(L"calling ReadProxySettings.");
  ProxySettings proxy;
  // Proxy read failures return FALSE without setting errorCode.
  if (!ReadProxyRecord(&proxy)) {
    LOG_ERROR(L"ReadProxySettings failed.");
    FreeDownloadLibrary(&library);
    return FALSE;
  }
  LOG_INFO(L"ReadProxySettings successful.");
  if (IsImproperProxyData(proxy)) {
    LOG_ERROR(L"ReadProxySettings: improper Proxy data.");
    FreeDownloadLibrary(&library);
    return FALSE;
  }

  LOG_INFO(L"The Proxy Server Name is (%s).", proxy.serverName);
  if (proxy.enabled == 1) {
    LOG_INFO(L"calling pfnDownloadFileEx with Proxy Settings.");
  } else {
    LOG_INFO(L"calling pfnDownloadFileEx without Proxy Settings.");
  }
  // A record with enabled other than 1 repeats the direct download.
  DWORD status = DownloadWithProxySettings(library, fileUrl, filePath, proxy);
  BOOL result = FALSE;
  if (status == DOWNLOAD_STATUS_SUCCESS) {
    // Temp data is discarded only after a success on this second attempt.
    library.pfnCleanDownTemp();
    result = TRUE;
  } else {
    LOG_ERROR(L"pfnCVDownloadFileEx failed - Error Code (%d).", status);
  }
  FreeDownloadLibrary(&library);
  return result;
}

BOOL DownloadFile(const wchar_t* firstUrl, const wchar_t* secondUrl, const wchar_t* localPath,
                  DWORD* errorCode) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (errorCode == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return FALSE;
  }
  if (firstUrl == nullptr || localPath == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    *errorCode = FILE_DOWNLOAD_MISSING_ARGUMENT;
    return FALSE;
  }
  // A fetch from the second URL succeeds with the caller's error code, not
  // with the first attempt's.
  const DWORD callersCode = *errorCode;
  LOG_INFO(L"calling INET_DownloadFile2 1.");
  if (!INET_DownloadFile2(firstUrl, localPath, errorCode)) {
    LOG_WARN(L"INET_DownloadFile2 1 failed.");
    bool fetched = false;
    // secondUrl may be null; then the first failure is final.
    if (secondUrl != nullptr) {
      LOG_INFO(L"calling INET_DownloadFile2 2.");
      fetched = INET_DownloadFile2(secondUrl, localPath, errorCode) != FALSE;
      if (!fetched) LOG_WARN(L"INET_DownloadFile2 2 failed.");
    }
    if (!fetched) {
      *errorCode = FILE_DOWNLOAD_FAILED;
      return FALSE;
    }
    *errorCode = callersCode;
  }
  return TRUE;
}
