// What a failed client-agent package download leaves behind is removed, so
// that the next run starts from a clean download folder.
#pragma once

#include <windows.h>

#include "agent/upgrade/agent_package_table.h"

// For the package at lastIndex down to the first: deletes downloadFolder
// (ending in a backslash) + that package's file name when such a file exists,
// its attributes set to normal first; then deletes manifestPath. Names that
// are empty or not plain file names are left alone. A delete that fails is
// logged under DownloadAndInstallCA.
void CleanUpAgentPackages(const wchar_t* downloadFolder, const AgentPackageTable& table,
                          int lastIndex, const wchar_t* manifestPath);
