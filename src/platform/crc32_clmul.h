// CRC-32 folding with carry-less multiplication (PCLMULQDQ), 64 bytes per
// step, for processors that have it; the sliced tables serve the others.
#pragma once

#include <windows.h>

#include <cstddef>

// True when the processor carries out PCLMULQDQ (asked once, then kept).
bool Crc32ClmulAvailable();

// Folds length bytes into the running value crc; length must be a multiple
// of 16 and at least 64. Call only when Crc32ClmulAvailable() is true.
DWORD Crc32UpdateClmul(DWORD crc, const BYTE* data, size_t length);
