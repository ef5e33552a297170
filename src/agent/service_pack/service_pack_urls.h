// The server URLs of a service pack: two folder URLs from the command line
// and the file URLs built on them.
#pragma once

#include <string>

struct ServicePackUrls {
  std::wstring first;
  std::wstring second;  // empty when it names the same folder as the first
};

// Copies url1 and url2 (never cut), each with a "/" appended unless it ends
// in one. A second URL equal to the first without regard to case is dropped
// ("both URLS are same."), so that every file is tried from the first only.
ServicePackUrls PrepareServicePackUrls(const wchar_t* url1, const wchar_t* url2);

// Appends fileName to each URL present.
void AppendFileName(ServicePackUrls* urls, const wchar_t* fileName);

// Cuts each URL present after its last "/" and appends fileName: the file
// beside the one the URL named.
void ReplaceFileName(ServicePackUrls* urls, const wchar_t* fileName);

// The second URL for DownloadFile: null when it was dropped.
inline const wchar_t* SecondUrlOrNull(const ServicePackUrls& urls) {
  return urls.second.empty() ? nullptr : urls.second.c_str();
}
