/*
 * Turns a Win32 error code into the system's message text, using a buffer that FormatMessageW
 * allocates.
 */
#include "platform/system_message.h"

#include "platform/scoped_types.h"
#include "platform/wide_format.h"

std::wstring SystemMessageText(DWORD error) {
  ScopedLocalMem buffer;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<LPWSTR>(buffer.address()), 0, nullptr);
  // With no system text, the code is given in decimal: 5 becomes "5".
  if (length == 0 || !buffer) return FormatWideString(L"%lu", error);
  std::wstring text(static_cast<const wchar_t*>(buffer.get()), length);
  // Strips trailing CR, LF and spaces so that the text fits in one log line.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  return text;
}
