// Versions, from config\prodver.ini:
//   [PRODUCT] version=12.5    GetProductVersion without a path
//   [AGENT]   version=7.60    GetProductVersion with an existing path
//   [SUITE]   version=7.6.0.12  GetVersionString
// A version number is "major.minor", each 0 to 255 ("7.60" is minor 60,
// "7.6" minor 6). Absent or malformed values make the function fail.
#include <windows.h>

#include <string>

#include "../common/export_guard.h"
#include "../common/ini_value.h"
#include "platform/file_paths.h"
#include "platform/wide_string.h"
#include "prodver.h"
#include "prodver_files.h"

namespace {

bool ParseVersion(const std::wstring& text, ProductVersion* version) {
  size_t dot = text.find(L'.');
  DWORD major = 0;
  DWORD minor = 0;
  if (dot == std::wstring::npos || !ParseDecimal(text.substr(0, dot), 0xFF, &major) ||
      !ParseDecimal(text.substr(dot + 1), 0xFF, &minor)) {
    return false;
  }
  version->major = static_cast<unsigned char>(major);
  version->minor = static_cast<unsigned char>(minor);
  return true;
}

}  // namespace

unsigned char __cdecl GetProductVersion(const wchar_t* path, ProductVersion* version) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    if (version == nullptr) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (path != nullptr && !PathExists(path)) return 0;
    std::wstring ini;
    std::wstring text;
    if (!GetProdverIniPath(&ini) ||
        !ReadIniText(ini, path == nullptr ? L"PRODUCT" : L"AGENT", L"version", &text)) {
      return 0;
    }
    if (!ParseVersion(text, version)) {
      ::SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    return 1;
  });
}

unsigned char __cdecl GetVersionString(wchar_t* text, DWORD capacity) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    if (text == nullptr || capacity == 0) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    text[0] = L'\0';
    std::wstring ini;
    std::wstring version;
    if (!GetProdverIniPath(&ini) || !ReadIniText(ini, L"SUITE", L"version", &version)) return 0;
    if (version.empty()) {
      ::SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    if (!CopyWide(text, capacity, version.c_str())) {
      ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    return 1;
  });
}
