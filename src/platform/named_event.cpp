/*
 * Signals an existing named event once; ScopedHandle closes the opened handle on every path.
 */
#include "platform/named_event.h"

#include "platform/scoped_types.h"

bool OpenAndSetEvent(const wchar_t* name, DWORD access, DWORD* error) {
  ScopedHandle event(::OpenEventW(access, FALSE, name));
  if (event && ::SetEvent(event.get())) return true;
  if (error != nullptr) *error = ::GetLastError();
  return false;
}
