/*
 * Bounded wide-string helpers. CopyWide and AppendWide check the whole length against capacity
 * before writing anything, so text is copied whole or not at all. AppendBackslash builds on
 * AppendWide. IsFullPath looks only at the first three characters.
 */
#include "platform/wide_string.h"

#include <cwchar>

bool CopyWide(wchar_t* buffer, size_t capacity, const wchar_t* source) {
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = L'\0';
  if (source == nullptr) return false;
  size_t length = std::wcslen(source);
  // Room must remain for the terminator: capacity 5 holds at most 4 characters.
  if (length >= capacity) return false;
  std::wmemcpy(buffer, source, length + 1);
  return true;
}

bool AppendWide(wchar_t* buffer, size_t capacity, const wchar_t* source) {
  if (buffer == nullptr || source == nullptr || capacity == 0) return false;
  // buffer must already hold a terminated string within capacity.
  size_t used = std::wcslen(buffer);
  size_t length = std::wcslen(source);
  // Example: 3 used plus 2 new needs 6 slots with the terminator, so capacity 5 fails and buffer
  // is left unchanged.
  if (used + length >= capacity) return false;
  std::wmemcpy(buffer + used, source, length + 1);
  return true;
}

bool EndsWithBackslash(const wchar_t* text) {
  if (text == nullptr) return false;
  size_t length = std::wcslen(text);
  return length > 0 && text[length - 1] == L'\\';
}

bool AppendBackslash(wchar_t* buffer, size_t capacity) {
  if (buffer == nullptr) return false;
  // An empty string stays empty instead of becoming a lone backslash.
  if (buffer[0] == L'\0' || EndsWithBackslash(buffer)) return true;
  return AppendWide(buffer, capacity, L"\\");
}

bool IsFullPath(const wchar_t* path) {
  if (path == nullptr) return false;
  const bool driveLetter =
      (path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z');
  // Each later character is read only after the earlier one matched a non-terminator, so short
  // strings are not overread. "C:" and "C:file" are not full paths.
  if (driveLetter && path[1] == L':' && path[2] == L'\\') return true;
  // A bare double backslash with nothing after it is refused.
  return path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\0';
}
