/*
 * Computes the CRC-32 of a whole file. It checks that the file exists and opens it for sequential
 * reading. Each buffer fill is folded into the running value until a read returns no bytes, and
 * then the value is finished. The result is written to checksum only on success.
 */
#include "integrity/file_checksum.h"

#include "integrity/read_buffer.h"
#include "platform/crc32_calculator.h"
#include "platform/file_paths.h"
#include "platform/scoped_types.h"
#include "run/log/log.h"

BOOL CalculateCheckSum(const wchar_t* filePath, DWORD* checksum) {
  if (filePath == nullptr || checksum == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return FALSE;
  }
  if (!FileExists(filePath)) {
    LOG_ERROR(L"File not found (%s), Err (%u)", filePath, ::GetLastError());
    return FALSE;
  }
  // Shared for reading and writing, as a C runtime open shares it.
  ScopedHandle file(::CreateFileW(filePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    LOG_ERROR(L"open failed (%s), Err (%u)", filePath, ::GetLastError());
    return FALSE;
  }
  ReadBuffer buffer;
  if (!buffer.valid()) {
    // No system call failed here, so the out-of-memory code is logged directly instead of
    // GetLastError.
    LOG_ERROR(L"read buffer not allocated (%s), Err (%u)", filePath, ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }

  Crc32Calculator calculator;
  DWORD crc = kCrc32Initial;
  for (;;) {
    DWORD read = 0;
    // A read error must not leave a partial value that passes as the file's.
    if (!buffer.Fill(file.get(), &read)) {
      LOG_ERROR(L"read failed (%s), Err (%u)", filePath, ::GetLastError());
      return FALSE;
    }
    // A zero-byte read marks the end of the file; an empty file gives 0.
    if (read == 0) break;
    crc = calculator.Update(crc, buffer.data(), read);
  }
  *checksum = Crc32Calculator::Finish(crc);
  return TRUE;
}
