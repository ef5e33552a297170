/*
 * Finds the folder holding the running executable, from its module path, keeping the trailing
 * separator.
 */
#include "report/program_folder.h"

#include <windows.h>

#include <vector>

std::wstring OwnFolder() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    // A length equal to the buffer size means the path was cut short, so the buffer doubles, up to
    // 32768 characters.
    if (length < path.size()) {
      std::wstring folder(path.data(), length);
      size_t slash = folder.find_last_of(L"\\/");
      return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
    }
    if (path.size() >= 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
}
