// Registry key mapping, section "REGISTRY_MAP" of config\prodver.ini: the key
// is a registry key path as the caller passes it (compared without regard to
// case), the value the path to use instead. Unlisted paths map to themselves.
#include <windows.h>

#include <string>

#include "../common/export_guard.h"
#include "../common/ini_value.h"
#include "platform/wide_string.h"
#include "prodver.h"
#include "prodver_files.h"

unsigned char __cdecl MapRegistryKeyPath(const wchar_t* keyPath, wchar_t* path, DWORD capacity) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    if (keyPath == nullptr || keyPath[0] == L'\0' || path == nullptr || capacity == 0) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    path[0] = L'\0';
    std::wstring ini;
    std::wstring mapped;
    if (!GetProdverIniPath(&ini)) return 0;
    if (!ReadIniText(ini, L"REGISTRY_MAP", keyPath, &mapped)) {
      if (::GetLastError() != ERROR_NOT_FOUND) return 0;
      mapped = keyPath;
    }
    if (mapped.empty()) {
      ::SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    if (!CopyWide(path, capacity, mapped.c_str())) {
      ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    return 1;
  });
}
