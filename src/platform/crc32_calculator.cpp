/*
 * Computes reflected CRC-32 three ways that give the same value. Update hands the longest multiple
 * of 16 bytes to the carry-less-multiplication path when the processor has it, UpdateSliced takes
 * 16-byte steps, and UpdateBytewise finishes the tail. All calculators share one set of tables.
 */
#include "platform/crc32_calculator.h"

#include <cstring>

#include "platform/crc32_clmul.h"

namespace {

constexpr int kSlices = 16;

struct Crc32Tables {
  DWORD slice[kSlices][256];

  Crc32Tables() {
    for (DWORD i = 0; i < 256; ++i) {
      DWORD value = i;
      for (int round = 0; round < 8; ++round) {
        value = (value & 1) ? (value >> 1) ^ 0xEDB88320 : value >> 1;
      }
      slice[0][i] = value;
    }
    for (int k = 1; k < kSlices; ++k) {
      for (DWORD i = 0; i < 256; ++i) {
        DWORD previous = slice[k - 1][i];
        // Table k is table k-1 pushed through one more zero byte, so t[k][b] is the effect of byte
        // b followed by k zero bytes.
        slice[k][i] = (previous >> 8) ^ slice[0][previous & 0xFF];
      }
    }
  }
};

// Built on first use; initialization of a function-local static is thread-safe.
const Crc32Tables& Tables() {
  static const Crc32Tables tables;
  return tables;
}

// Windows runs little-endian only: the first byte is the lowest of the word.
DWORD LoadWord(const BYTE* bytes) {
  DWORD word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

Crc32Calculator::Crc32Calculator() : tables_(Tables().slice) {}

DWORD Crc32Calculator::Update(DWORD crc, const void* data, size_t length) const {
  const BYTE* bytes = static_cast<const BYTE*>(data);
  if (length >= 64 && Crc32ClmulAvailable()) {
    // For length 100, 96 bytes go to the multiplication path and the last 4 to the tables; the
    // 64-byte minimum is what Crc32UpdateClmul requires.
    size_t folded = length & ~static_cast<size_t>(15);
    crc = Crc32UpdateClmul(crc, bytes, folded);
    bytes += folded;
    length -= folded;
  }
  return UpdateSliced(crc, bytes, length);
}

DWORD Crc32Calculator::UpdateSliced(DWORD crc, const void* data, size_t length) const {
  const BYTE* bytes = static_cast<const BYTE*>(data);
  const DWORD(*t)[256] = tables_;
  while (length >= 16) {
    // The running value is mixed into the first four bytes only; the lowest byte of w0 lies
    // farthest from the block's end and so uses table 15.
    DWORD w0 = LoadWord(bytes) ^ crc;
    DWORD w1 = LoadWord(bytes + 4);
    DWORD w2 = LoadWord(bytes + 8);
    DWORD w3 = LoadWord(bytes + 12);
    crc = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
          t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
          t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
          t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
    bytes += 16;
    length -= 16;
  }
  return UpdateBytewise(crc, bytes, length);
}

DWORD Crc32Calculator::UpdateBytewise(DWORD crc, const void* data, size_t length) const {
  const BYTE* bytes = static_cast<const BYTE*>(data);
  for (size_t i = 0; i < length; ++i) {
    crc = (crc >> 8) ^ tables_[0][(crc ^ bytes[i]) & 0xFF];
  }
  return crc;
}
