// Checks that a file on disk is exactly the file a manifest record
// describes: length, then CRC-32 where the record carries one, then MD5,
// then SHA-256 where the record carries one, all sums from one read. A
// SHA-256 that differs, or a record's value that is no digest, fails as an
// MD5 mismatch does (CONSISTENCY_ERROR_MD5_MISMATCH). The first failing step
// ends the check; nothing is deleted or repaired.
#pragma once

#include <windows.h>

#include "integrity/manifest_records.h"
#include "run/report/error_codes.h"

// Length, CRC-32, MD5 and SHA-256 (service-pack and minor-upgrade packages).
BOOL CheckFileConsistency(const wchar_t* filePath, const PackageFileInfo* info, DWORD* errorCode);

// Length, MD5 and SHA-256 (client-agent packages, whose manifest has no
// CRC-32).
BOOL VerifyCheckFileConsistency(const wchar_t* filePath, const PackageFileInfo* info,
                                DWORD* errorCode);

// Length, MD5 and SHA-256 of a downloaded build file; the reason is only
// logged.
BOOL VerifyBuildConsistency(const wchar_t* filePath, const BuildFileInfo* info);
