/*
 * Reads the fixed-size product record that follows the 8-byte header of the product information
 * file. ReadProductInfoFile opens the file and, once per process, lets VerifyChecksum read the
 * header and the rest of the file. It then seeks back to offset 8 and reads the record with
 * ReadExactly. g_productInfoVerified keeps the passed check between calls until
 * ResetProductInfoCheckForTest clears it.
 */
#include "platform/product_info_file.h"

#include "platform/crc32_calculator.h"
#include "platform/scoped_types.h"

namespace {

bool g_productInfoVerified = false;

// Reads exactly size bytes. A short read counts as a failure with
// ERROR_HANDLE_EOF, since ReadFile leaves no error of its own for it.
bool ReadExactly(HANDLE file, void* buffer, DWORD size, DWORD* error) {
  DWORD read = 0;
  if (!::ReadFile(file, buffer, size, &read, nullptr)) {
    *error = ::GetLastError();
    return false;
  }
  if (read != size) {
    *error = ERROR_HANDLE_EOF;
    return false;
  }
  return true;
}

// Compares the CRC-32 of everything after the header with the header's.
bool VerifyChecksum(HANDLE file, DWORD* error) {
  BYTE header[kProductInfoHeaderSize];
  if (!ReadExactly(file, header, sizeof header, error)) return false;
  // The stored CRC-32 is little-endian in bytes 4 to 7: bytes 78 56 34 12 give 0x12345678.
  DWORD expected = static_cast<DWORD>(header[4]) | (static_cast<DWORD>(header[5]) << 8) |
                   (static_cast<DWORD>(header[6]) << 16) | (static_cast<DWORD>(header[7]) << 24);

  Crc32Calculator calculator;
  DWORD crc = kCrc32Initial;
  BYTE block[4096];
  // The file pointer stands right after the header, so the loop covers offset 8 to the end,
  // including any bytes past the record.
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file, block, sizeof block, &read, nullptr)) {
      *error = ::GetLastError();
      return false;
    }
    if (read == 0) break;
    crc = calculator.Update(crc, block, read);
  }
  // A mismatch sets *error to zero, which is how callers tell it apart from a read failure.
  if (Crc32Calculator::Finish(crc) != expected) {
    *error = ERROR_SUCCESS;
    return false;
  }
  return true;
}

}  // namespace

BOOL ReadProductInfoFile(LPCWSTR filePath, BYTE* record, DWORD* error) {
  if (error == nullptr) return FALSE;
  *error = ERROR_SUCCESS;
  if (filePath == nullptr || record == nullptr) {
    *error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  ScopedHandle file(::CreateFileW(filePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    *error = ::GetLastError();
    return FALSE;
  }
  if (!g_productInfoVerified) {
    if (!VerifyChecksum(file.get(), error)) return FALSE;
    g_productInfoVerified = true;
  }
  // The check leaves the pointer at the end of the file, so the position is set back to the record
  // on every call.
  if (::SetFilePointer(file.get(), kProductInfoHeaderSize, nullptr, FILE_BEGIN) ==
      INVALID_SET_FILE_POINTER) {
    *error = ::GetLastError();
    return FALSE;
  }
  BYTE buffer[kProductInfoRecordSize];
  if (!ReadExactly(file.get(), buffer, sizeof buffer, error)) return FALSE;
  CopyMemory(record, buffer, sizeof buffer);
  return TRUE;
}

void ResetProductInfoCheckForTest() { g_productInfoVerified = false; }
