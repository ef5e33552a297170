/*
 * Formats one failure line holding the error number and sends it to an attached debugger.
 */
#include "trace.h"

#include "platform/wide_format.h"

void TraceFailure(const wchar_t* what, DWORD error) {
  wchar_t line[512];
  FormatWide(line, sizeof(line) / sizeof(line[0]), L"wirenet: %s (error %lu)\n", what, error);
  ::OutputDebugStringW(line);
}
