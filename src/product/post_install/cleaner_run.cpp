// RunCVCLEAN: the suite's cleaner "clean.exe", fetched from the build's
// server when the build was downloaded, and run from the program folder
// only when its signature verifies.
#include <cwchar>
#include <string>

#include "download/file_download.h"
#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/wide_format.h"
#include "process/launch/exec_file_product.h"
#include "process/trust/signature_gate.h"
#include "product/post_install/product_removal.h"
#include "run/log/log.h"

namespace {

const wchar_t kCleanerName[] = L"clean.exe";

std::wstring CleanerUrl(const wchar_t* url) {
  std::wstring cleaner = url;
  if (cleaner.empty() || cleaner.back() != L'/') cleaner += L'/';
  return cleaner + kCleanerName;
}

// Fetches the cleaner from the first URL, then from the second when the two
// differ. False when it could not be fetched.
bool DownloadCleaner(const wchar_t* url1, const wchar_t* url2, const std::wstring& localFile) {
  const std::wstring firstUrl = CleanerUrl(url1);
  const bool sameUrls = _wcsicmp(url1, url2) == 0;
  LOG_INFO(L"downloading cvclean.exe.");
  DWORD error = 0;
  if (INET_DownloadFile2(firstUrl.c_str(), localFile.c_str(), &error)) return true;
  LOG_WARN(L"downloading cvclean.exe failed.");
  if (sameUrls) {
    LOG_ERROR(L"Both URLS are same. Download FAILED.");
    return false;
  }
  LOG_INFO(L"downloading cvclean.exe with second URL.");
  const std::wstring secondUrl = CleanerUrl(url2);
  if (!INET_DownloadFile2(secondUrl.c_str(), localFile.c_str(), &error)) {
    LOG_ERROR(L"downloading cvclean.exe failed.");
    return false;
  }
  LOG_INFO(L"downloading cvclean.exe with second URL successful.");
  return true;
}

}  // namespace

void RunCVCLEAN(const wchar_t* url1, const wchar_t* url2, BYTE downloaded) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (url1 == nullptr || url2 == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return;
  }
  wchar_t folder[MAX_PATH] = {};
  if (!GetModulePath(folder)) {
    LOG_ERROR(L"GetModulePath failed.");
    return;
  }
  const std::wstring localFile = std::wstring(folder) + kCleanerName;
  if (downloaded != 0 && !DownloadCleaner(url1, url2, localFile)) return;
  if (!PathExists(localFile.c_str())) {
    LOG_ERROR(L"cvclean.exe file not found.");
    return;
  }
  // Held from its signature check until it has run.
  HeldFile cleaner;
  if (!HoldAndAuthenticate(localFile.c_str(), &cleaner, nullptr)) {
    LOG_ERROR(L"clean.exe is not run.");
    return;
  }
  const std::wstring command = FormatWideString(L"\"%s\" /silent", localFile.c_str());
  LOG_INFO(L"executing clean.exe.");
  if (!product_install::ExecFile(command.c_str(), 0, SW_HIDE, 1, nullptr)) {
    LOG_ERROR(L"ExecFile (%s) failed.", command.c_str());
  }
  LOG_INFO(L"executing clean.exe completed.");
}
