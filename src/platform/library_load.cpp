/*
 * Routes every library load through a table of Windows calls, the real one unless a test set
 * g_api. RestrictLibrarySearch narrows the process-wide search directories. Both loaders first
 * require a full drive or UNC path, setting ERROR_BAD_PATHNAME otherwise, then call LoadLibraryExW
 * with flags chosen by whether SetDefaultDllDirectories exists.
 */
#include "platform/library_load.h"

#include <cwchar>

namespace {

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// Looked up by name: Windows Vista lacks it, and an import would keep the
// program from starting there.
SetDefaultDllDirectoriesFn FindSetDefaultDllDirectories() {
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<SetDefaultDllDirectoriesFn>(
      ::GetProcAddress(kernel, "SetDefaultDllDirectories"));
}

const LibraryLoadApi& RealApi() {
  // Built once on first use, so the kernel32 look-up happens a single time.
  static const LibraryLoadApi api = {::LoadLibraryExW, FindSetDefaultDllDirectories(),
                                     ::SetDllDirectoryW};
  return api;
}

const LibraryLoadApi* g_api = nullptr;

const LibraryLoadApi& Api() { return g_api != nullptr ? *g_api : RealApi(); }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

HMODULE LoadWithFlags(const wchar_t* path, DWORD flags) {
  if (!IsFullLibraryPath(path)) {
    ::SetLastError(ERROR_BAD_PATHNAME);
    return nullptr;
  }
  return Api().loadLibraryEx(path, nullptr, flags);
}

}  // namespace

bool RestrictLibrarySearch(DWORD* error) {
  *error = ERROR_SUCCESS;
  const LibraryLoadApi& api = Api();
  if (api.setDefaultDllDirectories != nullptr &&
      !api.setDefaultDllDirectories(kDefaultLibraryDirectories)) {
    *error = ::GetLastError();
    return false;
  }
  if (!api.setDllDirectory(L"")) {
    *error = ::GetLastError();
    return false;
  }
  return true;
}

bool IsFullLibraryPath(const wchar_t* path) {
  if (path == nullptr) return false;
  // A drive path must name something past the root: "C:\" alone fails and "C:\x.dll" passes, while
  // "C:x.dll" is relative to the drive's current folder and fails.
  if (IsDriveLetter(path[0]) && path[1] == L':' && path[2] == L'\\') return path[3] != L'\0';
  // "\\server\share\..." with a server name; "\\.\" and "\\?\" are devices
  // and namespaces, no place for a library.
  return path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\0' && path[2] != L'\\' &&
         path[2] != L'.' && path[2] != L'?' && std::wcschr(path + 2, L'\\') != nullptr;
}

HMODULE LoadLibraryByFullPath(const wchar_t* path) {
  // The search flags are used exactly when SetDefaultDllDirectories was found.
  const DWORD flags = Api().setDefaultDllDirectories != nullptr
                          ? kCodeLibraryLoadFlags
                          : kCodeLibraryLoadFlagsWithoutSearchFlags;
  return LoadWithFlags(path, flags);
}

HMODULE LoadLibraryAsResources(const wchar_t* path) {
  return LoadWithFlags(path, kResourceLibraryLoadFlags);
}

ScopedLibraryLoadApiForTest::ScopedLibraryLoadApiForTest(const LibraryLoadApi* api)
    : ScopedOverride(g_api, api) {}
