/*
 * Allocates the single heap block each checksum reads a file into, and fills it with ReadFile.
 */
#include "integrity/read_buffer.h"

#include "run/log/log.h"

ReadBuffer::ReadBuffer() : memory_(::HeapAlloc(::GetProcessHeap(), 0, kSize)) {
  if (!memory_)
    LOG_ERROR(L"HeapAlloc of the read buffer failed, Err (%u)", ERROR_NOT_ENOUGH_MEMORY);
}

bool ReadBuffer::Fill(HANDLE file, DWORD* read) const {
  *read = 0;
  return ::ReadFile(file, memory_.get(), kSize, read, nullptr) != FALSE;
}
