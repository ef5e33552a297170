/*
 * Looks for the reboot marker's deletion in the Session Manager's PendingFileRenameOperations
 * value. The value is read into a zero-padded heap buffer and walked string by string. A string
 * matches when it begins with the entry name, regardless of case, or contains the marker file name
 * anywhere.
 */
#include "reboot/pending_rename.h"

#include <cstring>
#include <cwchar>

#include "platform/scoped_types.h"
#include "reboot/reboot_marker.h"
#include "run/log/log.h"

const wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingFileRenameValue[] = L"PendingFileRenameOperations";

namespace {

// Tries every start position; a part longer than the text never matches.
bool ContainsText(const wchar_t* text, size_t length, const wchar_t* part) {
  const size_t partLength = std::wcslen(part);
  if (partLength > length) return false;
  for (size_t start = 0; start + partLength <= length; ++start) {
    if (std::wmemcmp(text + start, part, partLength) == 0) return true;
  }
  return false;
}

bool StringMatches(const wchar_t* text, size_t length, LPCWSTR entryName, size_t entryLength) {
  // Only entryLength characters are compared, so an entry name that is a prefix of a longer path
  // also matches.
  if (length >= entryLength && _wcsnicmp(text, entryName, entryLength) == 0) return true;
  return ContainsText(text, length, kRebootMarkerName);
}

}  // namespace

bool MultiStringHasEntry(const wchar_t* data, size_t chars, LPCWSTR entryName) {
  if (data == nullptr || entryName == nullptr) return false;
  const size_t entryLength = std::wcslen(entryName);
  size_t position = 0;
  while (position < chars) {
    const wchar_t* text = data + position;
    // wcsnlen bounds each string by the characters left, so a last string without a terminator
    // ends at chars; an empty string just advances the walk by one.
    const size_t length = wcsnlen(text, chars - position);
    if (StringMatches(text, length, entryName, entryLength)) return true;
    position += length + 1;
  }
  return false;
}

bool CheckForInstResPendingRenameEntry(LPCWSTR entryName) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (entryName == nullptr) {
    LOG_ERROR(L"Invalid arguments.");
    return false;
  }
  ScopedRegKey key;
  // A failed open, for example for lack of the rights KEY_ALL_ACCESS needs, is reported as not
  // found.
  LONG status =
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_ALL_ACCESS, key.address());
  if (status != ERROR_SUCCESS) {
    LOG_ERROR(L"RegOpenKeyEx(SESSION_MANAGER_ENTRY) FAILED. Error (%ld)", status);
    return false;
  }
  DWORD size = 0;
  status = ::RegQueryValueExW(key.get(), kPendingFileRenameValue, nullptr, nullptr, nullptr, &size);
  if (status != ERROR_SUCCESS) {
    LOG_ERROR(L"RegQueryValueEx(PENDING_FILE_RENAME_ENTRY) FAILED. Error (%ld)", status);
    return false;
  }
  // Two spare zero characters: a value stored without its terminators still
  // ends inside the buffer.
  const DWORD bufferSize = size + 2 * sizeof(wchar_t);
  // Zero-filled, so the two spare characters stay terminators; for example, a 100-byte value gets
  // a 104-byte buffer.
  ScopedHeapMem buffer(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, bufferSize));
  if (!buffer) {
    LOG_ERROR(L"HeapAlloc failed. Error (%lu)", ::GetLastError());
    return false;
  }
  // readSize receives the size actually stored, and the walk covers readSize / 2 characters.
  DWORD readSize = size;
  status = ::RegQueryValueExW(key.get(), kPendingFileRenameValue, nullptr, nullptr,
                              static_cast<BYTE*>(buffer.get()), &readSize);
  if (status != ERROR_SUCCESS) {
    LOG_ERROR(L"RegQueryValueEx(PENDING_FILE_RENAME_ENTRY) failed. Error (%ld)", status);
    return false;
  }
  const bool found = MultiStringHasEntry(static_cast<const wchar_t*>(buffer.get()),
                                         readSize / sizeof(wchar_t), entryName);
  if (found) {
    LOG_INFO(L"Specified entry found.");
  } else {
    LOG_INFO(L"Specified entry not found.");
  }
  return found;
}
