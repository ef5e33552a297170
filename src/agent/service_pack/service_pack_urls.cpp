/*
 * Builds the pair of server URLs a service-pack download tries. Each command-line URL becomes a
 * folder URL ending in "/", and a second URL equal to the first, ignoring case, is cleared. File
 * names are then appended to each URL still present, or swapped in for its last path segment.
 */
#include "agent/service_pack/service_pack_urls.h"

#include <cwchar>

#include "agent/service_pack/service_pack_log.h"

namespace {

std::wstring FolderUrl(const wchar_t* url) {
  std::wstring folder = url != nullptr ? url : L"";
  // A null or empty URL becomes "/".
  if (folder.empty() || folder.back() != L'/') folder += L'/';
  return folder;
}

void ReplaceAfterLastSlash(std::wstring* url, const wchar_t* fileName) {
  if (url->empty()) return;
  const size_t slash = url->rfind(L'/');
  if (slash != std::wstring::npos) url->erase(slash + 1);
  url->append(fileName);
}

}  // namespace

ServicePackUrls PrepareServicePackUrls(const wchar_t* url1, const wchar_t* url2) {
  ServicePackUrls urls;
  urls.first = FolderUrl(url1);
  urls.second = FolderUrl(url2);
  // The comparison runs after the slash is added, so "srv/SP" and "srv/sp/" count as the same
  // folder.
  if (_wcsicmp(urls.first.c_str(), urls.second.c_str()) == 0) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_INFO, L"both URLS are same.");
    urls.second.clear();
  }
  return urls;
}

void AppendFileName(ServicePackUrls* urls, const wchar_t* fileName) {
  urls->first.append(fileName);
  if (!urls->second.empty()) urls->second.append(fileName);
}

void ReplaceFileName(ServicePackUrls* urls, const wchar_t* fileName) {
  ReplaceAfterLastSlash(&urls->first, fileName);
  ReplaceAfterLastSlash(&urls->second, fileName);
}
