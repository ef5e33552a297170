#include "integrity/file_checksum.h"

#include <cerrno>
#include <cstdio>

#include "integrity/crc32_calculator.h"
#include "platform/scoped_types.h"
#include "run/log.h"

BOOL CalculateCheckSum(const wchar_t* filePath, DWORD* checksum) {
  if (filePath == nullptr || checksum == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return FALSE;
  }
  DWORD attributes = ::GetFileAttributesW(filePath);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    LOG_ERROR(L"File not found (%s), Err (%u)", filePath, ::GetLastError());
    return FALSE;
  }
  ScopedCrtFile file(_wfopen(filePath, L"rb"));
  if (!file) {
    LOG_ERROR(L"open failed (%s), Err (%u), errno (%d)", filePath, ::GetLastError(), errno);
    return FALSE;
  }

  Crc32Calculator calculator;
  DWORD crc = kCrc32Initial;
  BYTE block[1024];
  size_t count = 0;
  while ((count = std::fread(block, 1, sizeof block, file.get())) > 0) {
    crc = calculator.Update(crc, block, count);
  }
  // A read error also ends the loop; its partial value must not pass as the file's.
  if (std::ferror(file.get())) {
    LOG_ERROR(L"read failed (%s), Err (%u), errno (%d)", filePath, ::GetLastError(), errno);
    return FALSE;
  }
  *checksum = Crc32Calculator::Finish(crc);
  return TRUE;
}
