/*
 * Appends bytes to a record file. Sharing only reading makes a second writer's open fail, so each
 * copy retries every 20 ms for 100 attempts, then gives up silently.
 */
#include "record_file.h"

#include <windows.h>

void AppendToRecordFile(const std::wstring& path, const std::string& bytes) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      ::CloseHandle(file);
      return;
    }
    ::Sleep(20);
  }
}
