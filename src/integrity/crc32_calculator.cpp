/*
 * Fills the 256-entry lookup table once per object, so that Update folds in each byte with a
 * single lookup.
 */
#include "integrity/crc32_calculator.h"

Crc32Calculator::Crc32Calculator() {
  for (DWORD i = 0; i < 256; ++i) {
    DWORD value = i;
    for (int round = 0; round < 8; ++round) {
      // Eight shifts per entry: each low bit of 1 that is shifted out XORs in the polynomial.
      value = (value & 1) ? (value >> 1) ^ 0xEDB88320 : value >> 1;
    }
    table_[i] = value;
  }
}

DWORD Crc32Calculator::Update(DWORD crc, const void* data, size_t length) const {
  const BYTE* bytes = static_cast<const BYTE*>(data);
  for (size_t i = 0; i < length; ++i) {
    crc = (crc >> 8) ^ table_[(crc ^ bytes[i]) & 0xFF];
  }
  return crc;
}
