// The buffer a checksum streams a file through: large enough that each read
// costs little next to the hashing, small enough to stay in the processor's
// cache while several sums walk over it. Allocated once per check.
#pragma once

#include <windows.h>

#include "platform/scoped_types.h"

class ReadBuffer {
 public:
  static constexpr DWORD kSize = 256 * 1024;

  // Allocates from the process heap; valid() tells whether that worked
  // (the failure is logged with its error).
  ReadBuffer();
  bool valid() const { return memory_.valid(); }
  BYTE* data() const { return static_cast<BYTE*>(memory_.get()); }

  // Reads the next block of file into the buffer; *read is 0 at the end.
  // False on a read error, which the caller logs (GetLastError tells which).
  bool Fill(HANDLE file, DWORD* read) const;

 private:
  ScopedHeapMem memory_;
};
