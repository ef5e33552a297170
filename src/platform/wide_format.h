// Wide-string formatting with the Microsoft runtime's conventions: in a wide
// format "%s" takes a wide string and "%S" a narrow one. Product code formats
// through these functions, never through swprintf, whose meaning of "%s"
// depends on the C library the build uses.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// Formats into buffer (capacity in characters, terminator included). Output
// that does not fit is cut and still terminated. Returns the number of
// characters written, or -1 when the output was cut or the arguments are bad.
int FormatWide(wchar_t* buffer, size_t capacity, const wchar_t* format, ...);
int FormatWideV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args);

// Formats into a string of whatever length the output needs.
std::wstring FormatWideString(const wchar_t* format, ...);
std::wstring FormatWideStringV(const wchar_t* format, va_list args);
