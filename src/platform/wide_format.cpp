/*
 * FormatWide and FormatWideV write into a fixed buffer and return -1 when the output is cut.
 * FormatWideString and FormatWideStringV first count the characters on a copy of the arguments,
 * then format into a vector of exactly that size. The variadic forms only gather their arguments
 * and call the V forms.
 */
#include "platform/wide_format.h"

#include <stdio.h>
#include <wchar.h>

#include <vector>

// _vsnwprintf and _vscwprintf are the Microsoft runtime's own functions and
// keep its meaning of %s and %S whatever C99 compatibility the build selects.

int FormatWideV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args) {
  if (buffer == nullptr || capacity == 0) return -1;
  buffer[0] = L'\0';
  if (format == nullptr) return -1;
  // Passes capacity - 1 to keep the last slot for the terminator. _vsnwprintf does not terminate
  // output that exactly fills the count, and returns a negative value for longer output. With
  // capacity 4, "abc" returns 3 and "abcd" returns -1.
  int written = _vsnwprintf(buffer, capacity - 1, format, args);
  buffer[capacity - 1] = L'\0';
  // Cut output returns -1, and the buffer keeps the cut text, terminated.
  if (written < 0) return -1;
  buffer[written] = L'\0';
  return written;
}

int FormatWide(wchar_t* buffer, size_t capacity, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int written = FormatWideV(buffer, capacity, format, args);
  va_end(args);
  return written;
}

std::wstring FormatWideStringV(const wchar_t* format, va_list args) {
  if (format == nullptr) return std::wstring();
  va_list counting;
  // Counting consumes the argument list, so it runs on a copy and args stays usable for the second
  // pass.
  va_copy(counting, args);
  int length = _vscwprintf(format, counting);
  va_end(counting);
  // Empty output and a counting error both give an empty string.
  if (length <= 0) return std::wstring();
  // One extra slot for the terminator, so output of exactly length characters fits.
  std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
  int written = _vsnwprintf(text.data(), text.size(), format, args);
  if (written < 0) return std::wstring();
  return std::wstring(text.data(), static_cast<size_t>(written));
}

std::wstring FormatWideString(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatWideStringV(format, args);
  va_end(args);
  return text;
}
