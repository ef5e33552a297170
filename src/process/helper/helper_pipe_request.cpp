/*
 * Builds the pipe request: a little-endian header of command, payload length and a checksum of the
 * plain bytes, then each payload byte nibble-swapped and XORed with the checksum's low byte.
 */
#include "process/helper/helper_pipe_request.h"

namespace {

// Lowest byte first: 0x0000000F becomes 0F 00 00 00.
void AppendLittleEndian(std::vector<BYTE>* bytes, DWORD value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes->push_back(static_cast<BYTE>((value >> shift) & 0xFF));
  }
}

}  // namespace

DWORD HelperPayloadChecksum(const BYTE* payload, DWORD length) {
  DWORD sum = 0;
  for (DWORD i = 0; i < length; ++i) sum += payload[i];
  return sum;
}

BYTE ScrambleHelperPayloadByte(BYTE value, DWORD checksum) {
  // Example: 0x3A with checksum 0x1FF swaps to 0xA3, then XORs with 0xFF to give 0x5C.
  const BYTE swapped = static_cast<BYTE>(((value & 0x0F) << 4) | ((value & 0xF0) >> 4));
  return static_cast<BYTE>(swapped ^ (checksum & 0xFF));
}

std::vector<BYTE> BuildHelperPipeRequest(DWORD command, const BYTE* payload, DWORD length) {
  const DWORD checksum = HelperPayloadChecksum(payload, length);
  std::vector<BYTE> request;
  request.reserve(kHelperRequestHeaderSize + length);
  AppendLittleEndian(&request, command);
  AppendLittleEndian(&request, length);
  AppendLittleEndian(&request, checksum);
  for (DWORD i = 0; i < length; ++i) {
    request.push_back(ScrambleHelperPayloadByte(payload[i], checksum));
  }
  return request;
}
