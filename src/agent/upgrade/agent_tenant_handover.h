// The tenant configuration "clagnt.dat" around a client-agent upgrade: the
// installed agent's copy goes into the download folder for the new agent's
// setup, with "detectOtherAV" switched off. A migration leaves both copies
// to the client agent.
#pragma once

#include <windows.h>

// The "clagnt.dat" package of the download: except for a migration
// (installId 7), sets "detectOtherAV" to 0 in programFolder + "clagnt.dat"
// and copies that file over downloadFolder + "clagnt.dat". Nothing here
// fails the upgrade: every failure is logged and the flow goes on. Both
// folders end in a backslash.
void CopyInstalledTenantConfig(int installId, const wchar_t* programFolder,
                               const wchar_t* downloadFolder);

// Before the setup starts: except for a migration, carries the tenant
// settings from downloadFolder + "clagnt.dat" into programFolder +
// "clagnt.dat" (PrepareCAPackgerConfig) and sets "detectOtherAV" to 0 in the
// download folder's copy again. False only when PrepareCAPackgerConfig fails.
bool PrepareTenantConfigForSetup(int installId, const wchar_t* programFolder,
                                 const wchar_t* downloadFolder);
