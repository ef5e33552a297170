// One HTTP GET over WinINet into an open file, directly or through a proxy.
// Kept free of <wininet.h> types so that no other source needs that header.
#pragma once

#include <windows.h>

#include "resume_record.h"

struct TransferRequest {
  const wchar_t* url;
  const wchar_t* proxyServer;  // null: direct connection, no system proxy
  DWORD proxyPort;             // 0: the server string alone
  const wchar_t* user;         // proxy credentials, may be null
  const wchar_t* password;
};

struct TransferOutcome {
  bool resumeRefused = false;             // the server cannot continue at the offset asked
  ULONGLONG fileBytes = 0;                // bytes in the file when the transfer ended
  wchar_t validator[kMaxValidator] = {};  // of the response: lets a broken body resume
};

// Fetches request.url into file. With resumeOffset > 0 the file holds that
// many bytes already and only the rest is asked for (If-Range: validator);
// a server that answers with the whole file has it written from the start.
// Returns a status of wirenet.h; success only when every announced byte came.
DWORD TransferToFile(const TransferRequest& request, ULONGLONG resumeOffset,
                     const wchar_t* validator, HANDLE file, TransferOutcome* outcome);
