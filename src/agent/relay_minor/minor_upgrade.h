// The protection product's minor upgrade: a pack named by "minupg.ini" on
// the server, downloaded, verified and run.
#pragma once

#include <windows.h>

// Applies the minor-upgrade pack published at url1 (or url2): fetches
// "minupg.ini" and the executable it names into the program folder, checks
// the executable against the manifest and then its signature (held from the
// check until it has run; one the signature gate refuses fails as a
// corrupt pack, 607), runs it and waits for it to end, then deletes the
// manifest (the executable stays). The caller holds the single-instance
// guard. errorCode receives the failure's code and is left alone on success.
bool ApplyMinorUpgrade(const wchar_t* url1, const wchar_t* url2, DWORD* errorCode);
