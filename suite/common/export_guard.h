// Every C export of a stand-in runs its body through GuardExport, so that
// nothing thrown inside it (an allocation that fails, a container insert, a
// std::wstring that cannot grow) crosses into the caller, where it would end
// the process. A throw becomes the export's documented failure: the failure
// value, with the thread's last error set to ERROR_NOT_ENOUGH_MEMORY for a
// want of memory and ERROR_INTERNAL_ERROR for anything else.
#pragma once

#include <windows.h>

#include <new>
#include <stdexcept>

template <typename Result, typename Body>
Result GuardExport(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const std::length_error&) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    ::SetLastError(ERROR_INTERNAL_ERROR);
  }
  return failure;
}
