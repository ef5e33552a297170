/*
 * Formats shared event names into caller buffers. BuildEventName reads the running platform and
 * defers to BuildEventNameFor, and BuildVersionedEventName appends a version to a name that is
 * already namespaced. Every failure goes through Refuse, so the buffer is empty whenever false
 * comes back and the buffer has room.
 */
#include "process/guard/event_name.h"

#include "platform/os_version.h"
#include "platform/wide_format.h"

namespace {

// Empties the buffer when it has room for the terminator, so a caller never sees a partial name.
bool Refuse(wchar_t* buffer, size_t capacity) {
  if (buffer != nullptr && capacity > 0) buffer[0] = L'\0';
  return false;
}

}  // namespace

bool BuildEventNameFor(const wchar_t* name, bool isNT, DWORD osTypeCode, wchar_t* buffer,
                       size_t capacity) {
  if (name == nullptr || buffer == nullptr) return Refuse(buffer, capacity);
  // Only NT-family systems other than NT4 get the prefix: name "x" becomes "Global\x" there and
  // stays "x" on the 9x family and NT4.
  const bool sessionNamespaces = isNT && osTypeCode != OS_TYPE_NT4;
  const int written = sessionNamespaces ? FormatWide(buffer, capacity, L"Global\\%s", name)
                                        : FormatWide(buffer, capacity, L"%s", name);
  if (written < 0) return Refuse(buffer, capacity);
  return true;
}

bool BuildEventName(const wchar_t* name, wchar_t* buffer, size_t capacity) {
  return BuildEventNameFor(name, IsNTPlatform(), GetOSTypeCode(), buffer, capacity);
}

bool BuildVersionedEventName(const wchar_t* namespacedName, const AgentVersion& version,
                             wchar_t* buffer, size_t capacity) {
  if (namespacedName == nullptr || buffer == nullptr) return Refuse(buffer, capacity);
  // For version 10.13 and "Global\x" this gives "Global\x 10.13"; each field is cast to int to
  // match %d.
  const int written = FormatWide(buffer, capacity, L"%s %d.%d", namespacedName,
                                 static_cast<int>(version.major), static_cast<int>(version.minor));
  if (written < 0) return Refuse(buffer, capacity);
  return true;
}
