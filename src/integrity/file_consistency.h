// Checks that a file on disk is exactly the file a manifest record
// describes: length, then CRC-32 where the record carries one, then MD5.
// The first failing step ends the check; nothing is deleted or repaired.
#pragma once

#include <windows.h>

#include "integrity/manifest_records.h"
#include "run/report/error_codes.h"

// Length, CRC-32 and MD5 (service-pack and minor-upgrade packages).
BOOL CheckFileConsistency(const wchar_t* filePath, const PackageFileInfo* info, DWORD* errorCode);

// Length and MD5 only (client-agent packages, whose manifest has no CRC-32).
BOOL VerifyCheckFileConsistency(const wchar_t* filePath, const PackageFileInfo* info,
                                DWORD* errorCode);

// Length and MD5 of a downloaded build file; the reason is only logged.
BOOL VerifyBuildConsistency(const wchar_t* filePath, const BuildFileInfo* info);
