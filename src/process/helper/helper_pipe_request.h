// The request format of the updater helper's pipe: a 12-byte little-endian
// header (command, payload length, checksum) followed by the scrambled payload.
#pragma once

#include <windows.h>

#include <vector>

constexpr DWORD kHelperRequestHeaderSize = 12;

// The sum of the payload bytes, before they are scrambled.
DWORD HelperPayloadChecksum(const BYTE* payload, DWORD length);

// One payload byte as it travels: its two 4-bit halves swapped, then XORed
// with the low 8 bits of the checksum.
BYTE ScrambleHelperPayloadByte(BYTE value, DWORD checksum);

// The whole request as it is written to the pipe: the header, then the
// scrambled copy of the payload (the caller's payload is left as it is).
std::vector<BYTE> BuildHelperPipeRequest(DWORD command, const BYTE* payload, DWORD length);
