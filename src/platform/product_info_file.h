// The product information file MSICONF.DAT: a 4-byte header word, the
// CRC-32 of every byte from offset 8 to the end, then the product record.
#pragma once

#include <windows.h>

constexpr DWORD kProductInfoHeaderSize = 8;
constexpr DWORD kProductInfoRecordSize = 2642;
// Positions of the client version inside the record.
constexpr DWORD kProductInfoMajorVersionOffset = 2634;
constexpr DWORD kProductInfoMinorVersionOffset = 2635;

// Copies the record (kProductInfoRecordSize bytes) out of the file. The
// first call of the process that gets that far also checks the file's
// CRC-32; once a file has passed, later calls skip the check, whatever file
// they read. On failure *error holds the Win32 error, or 0 when the CRC-32
// does not match. Logs nothing.
BOOL ReadProductInfoFile(LPCWSTR filePath, BYTE* record, DWORD* error);

// Test seam: forget that a file has passed the check.
void ResetProductInfoCheckForTest();
