// The exported functions of wirenet.dll (see wirenet.h and docs/wirenet.md).
#include "../common/export_guard.h"
#include "download.h"
#include "wirenet.h"
#include "work_files.h"

extern "C" {

// Both helpers forward to the work_files functions and turn their bool into a BOOL.
BOOL __cdecl CleanDownTemp(void) {
  return GuardExport<BOOL>(FALSE, [&]() -> BOOL { return DiscardAllWorkFiles() ? TRUE : FALSE; });
}

BOOL __cdecl Setupdatepath(const wchar_t* workFolder) {
  return GuardExport<BOOL>(FALSE,
                           [&]() -> BOOL { return SetWorkFolder(workFolder) ? TRUE : FALSE; });
}

// reserved is not read; empty user or password strings are turned into nullptr, so a proxy user of
// "" behaves like no credentials at all.
DWORD __cdecl CVDownloadFileEx(const wchar_t* url, const wchar_t* localPath, DWORD reserved,
                               const wchar_t* proxyServer, DWORD proxyPort, const wchar_t* user,
                               const wchar_t* password) {
  return GuardExport<DWORD>(WIRENET_INTERNAL_ERROR, [&]() -> DWORD {
    // Empty credential strings mean none.
    if (user != nullptr && user[0] == L'\0') user = nullptr;
    if (password != nullptr && password[0] == L'\0') password = nullptr;
    TransferRequest request = {url, proxyServer, proxyPort, user, password};
    return DownloadToLocalPath(request, localPath);
  });
}

}  // extern "C"
