// vexaprobe: lets scenario tests create, hold and inspect named events.
//   vexaprobe hold NAME SECONDS RESULTFILE [SDDL]
//       creates the event NAME (manual reset, unset), waits up to SECONDS for
//       it to be set, and writes "set" or "timeout" to RESULTFILE. The event
//       is created with the security descriptor SDDL, by default
//       "D:(A;;GA;;;WD)": everyone may use it, and its owner is the one the
//       process's token gives (Wine gives an event created without a
//       descriptor no owner at all, where Windows would give that one). Wine
//       takes any owner given in SDDL ("O:AN..."), so a test can make an
//       event that another account seems to have made first.
//   vexaprobe exists NAME      exit code 0 when the event can be opened, 1 otherwise
//   vexaprobe set NAME         opens and sets the event; exit code 0 on success
//   vexaprobe unset NAME       exit code 0 when the event exists and is not set,
//       1 when it is set, 2 when it cannot be opened (asks without waiting)
//   vexaprobe mutex NAME SECONDS
//       holds a mutex of that name for SECONDS (another kind of object under
//       the name an event should have)
//   vexaprobe short PATH       prints the last part of GetShortPathNameW(PATH)
//       (the 8.3 alias Windows or Wine gives the file); exit code 1 when it fails
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

int Hold(const wchar_t* name, const wchar_t* seconds, const wchar_t* resultFile,
         const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          sddl != nullptr ? sddl : L"D:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr)) {
    return 4;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  HANDLE event = ::CreateEventW(&attributes, TRUE, FALSE, name);
  ::LocalFree(descriptor);
  if (event == nullptr) return 2;
  DWORD wait =
      ::WaitForSingleObject(event, static_cast<DWORD>(std::wcstoul(seconds, nullptr, 10)) * 1000);
  ::CloseHandle(event);
  FILE* file = _wfopen(resultFile, L"wb");
  if (file == nullptr) return 3;
  std::fputs(wait == WAIT_OBJECT_0 ? "set" : "timeout", file);
  std::fclose(file);
  return 0;
}

int Exists(const wchar_t* name) {
  HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, name);
  if (event == nullptr) return 1;
  ::CloseHandle(event);
  return 0;
}

int Set(const wchar_t* name) {
  HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
  if (event == nullptr) return 1;
  BOOL ok = ::SetEvent(event);
  ::CloseHandle(event);
  return ok ? 0 : 1;
}

int Unset(const wchar_t* name) {
  HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, name);
  if (event == nullptr) return 2;
  DWORD wait = ::WaitForSingleObject(event, 0);
  ::CloseHandle(event);
  return wait == WAIT_TIMEOUT ? 0 : 1;
}

int HoldMutex(const wchar_t* name, const wchar_t* seconds) {
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return 2;
  ::Sleep(static_cast<DWORD>(std::wcstoul(seconds, nullptr, 10)) * 1000);
  ::CloseHandle(mutex);
  return 0;
}

int ShortName(const wchar_t* path) {
  wchar_t shortPath[MAX_PATH] = {};
  const DWORD length = ::GetShortPathNameW(path, shortPath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  const wchar_t* name = std::wcsrchr(shortPath, L'\\');
  std::printf("%ls\n", name != nullptr ? name + 1 : shortPath);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if ((argc == 5 || argc == 6) && std::wcscmp(argv[1], L"hold") == 0) {
    return Hold(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
  }
  if (argc == 3 && std::wcscmp(argv[1], L"exists") == 0) return Exists(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"set") == 0) return Set(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"unset") == 0) return Unset(argv[2]);
  if (argc == 4 && std::wcscmp(argv[1], L"mutex") == 0) return HoldMutex(argv[2], argv[3]);
  if (argc == 3 && std::wcscmp(argv[1], L"short") == 0) return ShortName(argv[2]);
  std::fputs(
      "usage: vexaprobe hold NAME SECONDS RESULTFILE [SDDL] | exists NAME | set NAME | unset NAME "
      "| mutex NAME SECONDS | short PATH\n",
      stderr);
  return 2;
}
