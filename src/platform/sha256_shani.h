// The SHA-256 compression with the processor's SHA instructions (SHA-NI:
// SHA256RNDS2, SHA256MSG1, SHA256MSG2), four rounds per step, for processors
// that have them; the portable compression serves the others.
#pragma once

#include <windows.h>

#include <cstddef>

// True when the processor carries out the SHA instructions and the SSSE3
// and SSE4.1 ones the compression also uses (asked once, then kept).
bool Sha256ShaNiAvailable();

// Compresses blockCount 64-byte blocks into state (a to h). Call only when
// Sha256ShaNiAvailable() is true.
void Sha256CompressShaNi(UINT32* state, const BYTE* blocks, size_t blockCount);
