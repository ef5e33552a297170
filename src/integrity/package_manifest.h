// Package manifests: the transposed service-pack and minor-upgrade manifests
// (capatch.ini, caspatch.ini, minupg.ini: one section per field, one key per
// item) and the per-package sections of the client-agent manifest.
#pragma once

#include <windows.h>

#include "integrity/manifest_records.h"
#include "run/report/error_codes.h"

// Longest manifest path or item/section name accepted.
constexpr size_t kManifestArgumentMax = 511;

// Reads item itemName of a transposed manifest: download (file name),
// filelength (eight-digit hexadecimal), checksum1 (CRC-32, eight-digit
// hexadecimal), checksum2 (MD5 text) and the optional sha256 (SHA-256 text,
// ReadSha256Value). A hexadecimal value that does not parse leaves its field
// unchanged. Missing argument: 590; missing or empty value (but for sha256),
// a file name longer than kManifestFileNameMax characters, or one that is not
// a program name IsManifestProgramName takes (a path, a device, a name ending
// in a dot or blank, no ".exe", a file of the suite or a short-name alias):
// 591, the name cleared.
BOOL GetServicePackName(const wchar_t* manifestPath, const wchar_t* itemName, PackageFileInfo* info,
                        DWORD* errorCode);

// Reads section sectionName: filename, filelength (decimal), checksum (MD5
// text) and the optional sha256; the CRC-32 field is not touched. The
// section "config" (any case) stands for the fixed file clagnt.dat: only the
// file name is set and the manifest is not opened. Errors as
// GetServicePackName.
BOOL GetServicePackInfoEx(const wchar_t* manifestPath, const wchar_t* sectionName,
                          PackageFileInfo* info, DWORD* errorCode);
