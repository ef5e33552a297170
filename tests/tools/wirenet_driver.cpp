// wirenetdrv: lets scenario tests call wirenet.dll the way the program does.
//   wirenetdrv [--dll FOLDER] get URL LOCALPATH WORKFOLDER [PROXY PORT [USER PASSWORD]]
//   wirenetdrv [--dll FOLDER] clean WORKFOLDER
// "-" stands for a null argument (WORKFOLDER "-": Setupdatepath is not called).
// The library is loaded from FOLDER or from the driver's own folder. "get"
// prints "status N" and exits with N; "clean" exits with 0. Exit codes 2 to 4
// are the driver's own failures (usage, loading, entry points).
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "wirenet.h"

namespace {

const wchar_t* OrNull(const wchar_t* argument) {
  return std::wcscmp(argument, L"-") == 0 ? nullptr : argument;
}

bool LibraryPath(const wchar_t* folder, wchar_t* path) {
  wchar_t own[MAX_PATH];
  if (folder == nullptr) {
    DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    wchar_t* slash = std::wcsrchr(own, L'\\');
    if (slash == nullptr) return false;
    slash[0] = L'\0';
    folder = own;
  }
  return _snwprintf(path, MAX_PATH, L"%s\\wirenet.dll", folder) > 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* folder = nullptr;
  int next = 1;
  if (argc > 2 && std::wcscmp(argv[1], L"--dll") == 0) {
    folder = argv[2];
    next = 3;
  }
  int left = argc - next;
  bool get =
      left >= 4 && std::wcscmp(argv[next], L"get") == 0 && (left == 4 || left == 6 || left == 8);
  bool clean = left == 2 && std::wcscmp(argv[next], L"clean") == 0;
  if (!get && !clean) {
    std::fputs(
        "usage: wirenetdrv [--dll FOLDER] get URL LOCALPATH WORKFOLDER [PROXY PORT [USER "
        "PASSWORD]]\n"
        "       wirenetdrv [--dll FOLDER] clean WORKFOLDER\n",
        stderr);
    return 2;
  }
  wchar_t path[MAX_PATH];
  HMODULE library = LibraryPath(folder, path)
                        ? ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                        : nullptr;
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load wirenet.dll (error %lu)\n", ::GetLastError());
    return 3;
  }
  auto clean_fn = reinterpret_cast<CleanDownTempFn>(::GetProcAddress(library, "CleanDownTemp"));
  auto setup_fn = reinterpret_cast<SetupdatepathFn>(::GetProcAddress(library, "Setupdatepath"));
  auto download_fn =
      reinterpret_cast<CVDownloadFileExFn>(::GetProcAddress(library, "CVDownloadFileEx"));
  if (clean_fn == nullptr || setup_fn == nullptr || download_fn == nullptr) {
    std::fputs("entry point missing\n", stderr);
    ::FreeLibrary(library);
    return 4;
  }
  const wchar_t* workFolder = OrNull(argv[next + (get ? 3 : 1)]);
  if (workFolder != nullptr) setup_fn(workFolder);
  int exitCode = 0;
  if (clean) {
    clean_fn();
  } else {
    const wchar_t* proxy = left >= 6 ? OrNull(argv[next + 4]) : nullptr;
    DWORD port = left >= 6 ? std::wcstoul(argv[next + 5], nullptr, 10) : 0;
    const wchar_t* user = left == 8 ? OrNull(argv[next + 6]) : nullptr;
    const wchar_t* password = left == 8 ? OrNull(argv[next + 7]) : nullptr;
    DWORD status = download_fn(argv[next + 1], argv[next + 2], 0, proxy, port, user, password);
    std::printf("status %lu\n", status);
    exitCode = static_cast<int>(status);
  }
  ::FreeLibrary(library);
  return exitCode;
}
