// One download: the work file, the transfer (resumed when a partial one is
// kept), and the move to the local path once every byte is there.
#pragma once

#include <windows.h>

#include "http_transfer.h"

DWORD DownloadToLocalPath(const TransferRequest& request, const wchar_t* localPath);
