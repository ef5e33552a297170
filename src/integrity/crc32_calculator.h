// Table-driven reflected CRC-32 (polynomial 0xEDB88320, as in zlib and PNG).
// The object holds only the table; the running value lives with the caller:
// start with kCrc32Initial, fold blocks with Update, finish with Finish.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr DWORD kCrc32Initial = 0xFFFFFFFF;

class Crc32Calculator {
 public:
  Crc32Calculator();

  // Folds length bytes into the running value crc and returns the new value.
  DWORD Update(DWORD crc, const void* data, size_t length) const;
  static DWORD Finish(DWORD crc) { return crc ^ 0xFFFFFFFF; }

 private:
  DWORD table_[256];
};
