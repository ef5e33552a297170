/*
 * Screens a name so that joining it to a folder cannot reach outside that folder.
 */
#include "agent/plain_file_name.h"

#include <cwchar>

bool IsPlainFileName(const wchar_t* name) {
  if (name == nullptr || name[0] == L'\0') return false;
  if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) return false;
  return std::wcspbrk(name, L"\\/:") == nullptr;
}
