// The build manifest vexadef.ini: one section per component and bitness with
// the keys filename, filelength, checksum and the optional sha256, and the
// UA_DATA_SECTION.
#pragma once

#include <windows.h>

#include "integrity/manifest_records.h"

// Reads the component record for this system's bitness: CLAGNT32/CLAGNT64
// when clientAgent is set, else CVAV32/CVAV64. Fails on the first missing or
// empty value (fields read before it stay filled), on a file name longer
// than kManifestFileNameMax characters or one that IsManifestProgramName
// refuses (a path, a device, a name ending in a dot or blank, no ".exe", a
// file of the suite or a short-name alias; the name is then cleared), and on
// a system outside the NT family.
// The optional sha256 is read last (ReadSha256Value): it never fails the read.
BOOL GetBuildInfo(BOOL clientAgent, const wchar_t* manifestPath, BuildFileInfo* info);

// True exactly when UA_DATA_SECTION/UA_USE_ALT_DOWN_LOC reads as 1: the build
// file may then be fetched from the second URL.
bool IsAltDownloadLocationAllowed(const wchar_t* manifestPath);
