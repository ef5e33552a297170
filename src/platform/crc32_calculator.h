// Reflected CRC-32 (polynomial 0xEDB88320, as in zlib and PNG).
// The running value lives with the caller: start with kCrc32Initial, fold
// blocks with Update, finish with Finish. The lookup tables are built once
// per process and shared by every calculator.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr DWORD kCrc32Initial = 0xFFFFFFFF;

class Crc32Calculator {
 public:
  Crc32Calculator();

  // Folds length bytes into the running value crc and returns the new value,
  // with carry-less multiplication where the processor has it (chosen at run
  // time), else as UpdateSliced does.
  DWORD Update(DWORD crc, const void* data, size_t length) const;
  // The same value sixteen bytes per step (slicing by 16), the rest one byte
  // at a time.
  DWORD UpdateSliced(DWORD crc, const void* data, size_t length) const;
  // The same value with one table lookup per byte.
  DWORD UpdateBytewise(DWORD crc, const void* data, size_t length) const;
  static DWORD Finish(DWORD crc) { return crc ^ 0xFFFFFFFF; }

 private:
  // tables_[0] is the byte table; tables_[k] advances a byte k more places.
  const DWORD (*tables_)[256];
};
