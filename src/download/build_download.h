// Downloads of a build published as a server folder holding the manifest
// vexadef.ini and the build file it names: the manifest from the first or the
// second URL, with and without the agent's proxy, compared with the previous
// one; then the build file after a free-space check, verified by length and
// MD5. Both routines log as "DownloadCVBuild".
#pragma once

#include <windows.h>

// Protection-product build, kept in the program folder's build\ folder.
// Tries the first URL and then the second for the manifest; the build file
// comes from the URL that delivered the manifest, or from the second URL when
// the manifest allows the alternate location. buildFileName and buildUrl hold
// MAX_PATH characters; buildUrl (may be null) is set only when the build file
// was fetched. alreadyDownloaded: a build fetched earlier is verified instead
// of fetched again while the manifest is unchanged. On success errorCode is
// 101; codes in build_download's error list otherwise.
BOOL DownloadCVBuild2(const wchar_t* firstUrl, const wchar_t* secondUrl, wchar_t* buildFileName,
                      BOOL clientAgent, DWORD* errorCode, wchar_t* buildUrl,
                      BOOL alreadyDownloaded);

// Build kept directly in the program folder, fetched through the fixed
// sequence of cases 1 to 7 (first URL, second URL, each without and then
// with proxy).
BOOL DownloadCVBuild(const wchar_t* firstUrl, const wchar_t* secondUrl, wchar_t* buildFileName,
                     BOOL clientAgent, DWORD* errorCode);
