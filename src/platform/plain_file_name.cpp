#include "platform/plain_file_name.h"

#include <cwchar>

namespace {

// What a Windows file name cannot hold; "/" and "?" would also change a URL.
const wchar_t kRefusedCharacters[] = L"\\/:*?\"<>|";

// The part before the first dot, without trailing blanks, names a device:
// "build\COM1" or "build\nul.exe" opens the device, not a file.
bool IsDeviceName(const wchar_t* name) {
  size_t base = std::wcscspn(name, L".");
  while (base > 0 && name[base - 1] == L' ') --base;
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    if (base == std::wcslen(device) && _wcsnicmp(name, device, base) == 0) return true;
  }
  // COM1 to COM9 and LPT1 to LPT9; base 4 makes name[3] a character of the name.
  return base == 4 && (_wcsnicmp(name, L"COM", 3) == 0 || _wcsnicmp(name, L"LPT", 3) == 0) &&
         std::wcschr(L"123456789\u00B9\u00B2\u00B3", name[3]) != nullptr;
}

}  // namespace

bool IsPlainFileName(const wchar_t* name) {
  if (name == nullptr || name[0] == L'\0') return false;
  if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) return false;
  for (const wchar_t* c = name; *c != L'\0'; ++c) {
    if (*c < L' ' || std::wcschr(kRefusedCharacters, *c) != nullptr) return false;
  }
  return !IsDeviceName(name);
}
