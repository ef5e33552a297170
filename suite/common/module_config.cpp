#include "module_config.h"

#include <windows.h>

#include <vector>

bool GetOwnModuleFolder(std::wstring* folder) {
  if (folder == nullptr) return false;
  HMODULE module = nullptr;
  // Looking up the address of this function yields the DLL or program this code is linked into;
  // the unchanged-refcount flag means no FreeLibrary is needed.
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&GetOwnModuleFolder), &module)) {
    return false;
  }
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    DWORD length = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return false;
    // A cut name returns the full buffer size, so the buffer doubles: 260, 520 and so on to 33280,
    // where it gives up.
    if (length < name.size()) break;
    if (name.size() >= 32768) {  // a name that never fits: refuse rather than cut
      ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
    name.resize(name.size() * 2);
  }
  std::wstring path(name.data());
  size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) {
    ::SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  *folder = path.substr(0, slash + 1);
  return true;
}

bool GetOwnConfigFolder(std::wstring* folder) {
  if (!GetOwnModuleFolder(folder)) return false;
  *folder += L"config\\";
  return true;
}

bool GetOwnConfigFile(const wchar_t* fileName, std::wstring* path) {
  if (fileName == nullptr || !GetOwnConfigFolder(path)) return false;
  *path += fileName;
  return true;
}
