// A wirenet.dll for the tests of the download library binding and the work
// folder clean-up. It is built once per set of entry points
// (RECORDING_WIRENET_SETUPDATEPATH, RECORDING_WIRENET_CLEANDOWNTEMP,
// RECORDING_WIRENET_DOWNLOAD) and appends one UTF-8 line per call to
// "<its own path>.record": "Setupdatepath <folder>", "CleanDownTemp" or
// "CVDownloadFileEx <url>" (which fetches nothing: status 104).
#include <windows.h>

#include <string>

namespace {

HMODULE g_module = nullptr;

void Record(const std::wstring& line) {
  wchar_t path[MAX_PATH + 8] = {};
  const DWORD length = ::GetModuleFileNameW(g_module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::wstring recordPath = std::wstring(path) + L".record";
  const std::wstring text = line + L"\r\n";
  char bytes[1024] = {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         bytes, sizeof(bytes), nullptr, nullptr);
  HANDLE file = ::CreateFileW(recordPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  if (size > 0) ::WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

#ifdef RECORDING_WIRENET_SETUPDATEPATH
extern "C" __declspec(dllexport) BOOL __cdecl Setupdatepath(const wchar_t* workFolder) {
  Record(std::wstring(L"Setupdatepath ") + (workFolder != nullptr ? workFolder : L"(null)"));
  return TRUE;
}
#endif

#ifdef RECORDING_WIRENET_DOWNLOAD
extern "C" __declspec(dllexport) DWORD
    __cdecl CVDownloadFileEx(const wchar_t* url, const wchar_t*, DWORD, const wchar_t*, DWORD,
                             const wchar_t*, const wchar_t*) {
  Record(std::wstring(L"CVDownloadFileEx ") + (url != nullptr ? url : L"(null)"));
  return 104;
}
#endif

#ifdef RECORDING_WIRENET_CLEANDOWNTEMP
extern "C" __declspec(dllexport) BOOL __cdecl CleanDownTemp(void) {
  Record(L"CleanDownTemp");
  return TRUE;
}
#endif
