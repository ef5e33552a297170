// The client agent's upgrade (install ID 3) and migration (install ID 7):
// the new agent downloaded and set up, the old one brought back on failure.
#pragma once

#include <windows.h>

// The upgrade and migration steps of InstallVEXASP (logged under its name),
// ending with its exit line: DownloadAndInstallCA, then for an upgrade
// (install ID 3) the minor-upgrade mark; after a failure the old agent's
// service is enabled again and the old agent started when the upgrade had
// stopped it. errorCode receives the failure's code and is left alone on
// success.
bool RunAgentUpgradeJob(const wchar_t* url1, const wchar_t* url2, int installId, DWORD* errorCode);
