// Single files fetched by full URL through the network download library:
// once without and once with the agent's proxy, from one URL or from a first
// URL and then a second.
#pragma once

#include <windows.h>

// Fetches url into localPath: without proxy, then, when that fails and the
// proxy settings can be read and are proper, once more with them (or again
// without them when they are disabled). errorCode receives only 520 (missing
// argument, or a URL or path longer than 259 characters), 521, 800, 523 and
// 524; the library's status of a failed download is logged.
BOOL INET_DownloadFile2(const wchar_t* url, const wchar_t* localPath, DWORD* errorCode);

// INET_DownloadFile2 with firstUrl, then with secondUrl (may be null) when
// the first failed. 580: missing first URL or path; 581: both failed.
BOOL DownloadFile(const wchar_t* firstUrl, const wchar_t* secondUrl, const wchar_t* localPath,
                  DWORD* errorCode);
