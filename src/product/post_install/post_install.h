// What follows an installer run: the installation result turned into the
// product key marks, the client agent's restart, the removal of another
// edition, or a restart marking, and the error code the driver reports.
#pragma once

#include <windows.h>
#include "run/report/error_codes.h"

// Acts on installationResult. url1 and url2 are where the cleaner is
// fetched from when another edition must be removed; downloaded says the
// build came from the server. True only for an installed product whose key
// was marked, and for results 102, 109 and 134 when the installed product
// already belongs to the suite.
bool TakeAction(DWORD installationResult, const wchar_t* url1, const wchar_t* url2, BYTE downloaded,
                DWORD* errorCode);
