#include "platform/plain_file_name.h"

#include <cwchar>

namespace {
// What a Windows file name cannot hold; "/" and "?" would also change a URL.
const wchar_t kRefusedCharacters[] = L"\\/:*?\"<>|";
}  // namespace

bool IsPlainFileName(const wchar_t* name) {
  if (name == nullptr || name[0] == L'\0') return false;
  if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) return false;
  for (const wchar_t* c = name; *c != L'\0'; ++c) {
    if (*c < L' ' || std::wcschr(kRefusedCharacters, *c) != nullptr) return false;
  }
  return true;
}
