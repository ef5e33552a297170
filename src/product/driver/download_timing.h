// The download timing and source of the protection product build, kept for
// the client agent in config\vexaadv.ini.
#pragma once

#include <windows.h>

constexpr wchar_t kAdvancedSettingsFile[] = L"vexaadv.ini";
constexpr wchar_t kAdvancedSettingsSection[] = L"ADMIN_CONSOLE_CLIENT_AGENT_ADV_SECTION";

// Download source: not known, and the build that was already present.
constexpr DWORD kDownloadSourceUnknown = 0xFFFFFFFF;
constexpr DWORD kDownloadSourcePresent = 0;

// The current time in milliseconds since 1970-01-01 UTC (whole seconds).
INT64 CurrentTimeInMilliseconds();

// Writes "avdlstart", "avdlurlsrc" (unless the source is unknown) and
// "avdlend" (the start time again when the build was already present).
// False only when the config folder cannot be determined.
bool SetAVBuildDownloadInfo(const INT64* start, const INT64* end, const DWORD* source);
