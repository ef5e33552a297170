// Interface of the network download library wirenet.dll: three plain exported
// functions (caller cleans the stack), loaded at run time and looked up by
// name. Status codes are described in docs/wirenet.md.
#pragma once

#include <windows.h>

// Discards the partial downloads the library keeps in its work folder.
typedef BOOL(__cdecl* CleanDownTempFn)(void);
// Sets the work folder (partial downloads, resume data). Called once after
// loading, before the first download.
typedef BOOL(__cdecl* SetupdatepathFn)(const wchar_t* workFolder);
// Fetches url into localPath. reserved is 0. proxyServer null means a direct
// connection; proxyPort 0 means the server string alone; user and password
// may be null.
typedef DWORD(__cdecl* CVDownloadFileExFn)(const wchar_t* url, const wchar_t* localPath,
                                           DWORD reserved, const wchar_t* proxyServer,
                                           DWORD proxyPort, const wchar_t* user,
                                           const wchar_t* password);

enum WirenetStatus : DWORD {
  WIRENET_SUCCESS = 101,                // complete file stored at the local path
  WIRENET_CONNECT_FAILED = 102,         // name not resolved, connection refused or timed out
  WIRENET_INTERNAL_ERROR = 103,         // the library or the platform HTTP stack failed
  WIRENET_NOT_FOUND = 104,              // HTTP 404 or 410
  WIRENET_SERVER_ERROR = 105,           // HTTP 5xx, or the server closed without answering
  WIRENET_INVALID_ARGUMENT = 106,       // missing, over-long or unusable URL or path
  WIRENET_TRANSFER_BROKEN = 107,        // the body ended before all announced bytes came
  WIRENET_LOCAL_WRITE_FAILED = 108,     // the work file or the local path cannot be written
  WIRENET_HTTP_REFUSED = 109,           // any other HTTP status than 200/206
  WIRENET_PROXY_AUTH_FAILED = 110,      // the proxy answered 407 (no or wrong credentials)
  WIRENET_SECURE_CHANNEL_FAILED = 111,  // TLS failed or the certificate is not valid
};

// Longest URL and local path the library accepts (characters, no terminator).
constexpr DWORD kWirenetMaxUrl = 2047;
constexpr DWORD kWirenetMaxPath = MAX_PATH - 1;
