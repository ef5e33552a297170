/*
 * Converts wide text to UTF-8 and writes it to standard output or standard error. A missing
 * handle, empty text or failed conversion prints nothing and reports nothing.
 */
#include <windows.h>

#include <string>

#include "commands.h"

namespace {

void WriteUtf8(DWORD handleId, const std::wstring& text) {
  HANDLE handle = ::GetStdHandle(handleId);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  // This first call only measures the bytes needed. The explicit length keeps any terminator out
  // of the output.
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  if (size <= 0) return;
  std::string bytes(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                        nullptr, nullptr);
  DWORD written = 0;
  ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void Print(const std::wstring& text) { WriteUtf8(STD_OUTPUT_HANDLE, text); }
void PrintError(const std::wstring& text) { WriteUtf8(STD_ERROR_HANDLE, text); }
