// CRC-32 of a whole file, as the manifests and buildinf.ini carry it.
#pragma once

#include <windows.h>

// Streams the file through one large read buffer. Fails on a missing argument,
// a missing file, a file that cannot be opened read-only, or a read error.
BOOL CalculateCheckSum(const wchar_t* filePath, DWORD* checksum);
