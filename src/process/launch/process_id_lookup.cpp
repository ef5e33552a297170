/*
 * Finds a process id by main-module file name through PSAPI functions loaded at run time. Each
 * listed process is opened and its first module's file name read, and the part after the last
 * backslash is compared with imageName without regard to case. A failure before the scan sets
 * *error to its own PROCESS_LOOKUP_* code; a scan with no match sets PROCESS_LOOKUP_NOT_FOUND.
 */
#include "process/launch/process_id_lookup.h"

#include <cwchar>

#include "platform/scoped_types.h"
#include "process/session/user_session_api.h"
#include "run/log/log.h"

namespace {

// 8192 bytes hold 2048 process ids; 4096 bytes hold 1024 module handles on 32-bit builds or 512 on
// 64-bit.
constexpr DWORD kProcessIdBytes = 8192;
constexpr DWORD kModuleBytes = 4096;

LPCWSTR FileNamePart(LPCWSTR path) {
  LPCWSTR slash = std::wcsrchr(path, L'\\');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

BOOL LP_GetProcesssID(LPCWSTR imageName, DWORD* processId, DWORD* error) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (error == nullptr) {
    LOG_ERROR(L"pdwError is NULL.");
    return FALSE;
  }
  *error = ERROR_SUCCESS;
  if (imageName == nullptr || processId == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    *error = PROCESS_LOOKUP_INVALID_PARAMETERS;
    return FALSE;
  }
  ScopedLibrary psapi(CurrentUserSessionApi().loadSystemLibrary(L"PSAPI.DLL"));
  if (!psapi) {
    LOG_ERROR(L"LoadLibrary(PSAPI.DLL) failed error(%u)", ::GetLastError());
    *error = PROCESS_LOOKUP_NO_PSAPI;
    return FALSE;
  }
  auto pfnEnumProcesses = ResolveSessionFunction<EnumProcessesFn>(psapi.get(), "EnumProcesses");
  auto pfnEnumProcessModules =
      ResolveSessionFunction<EnumProcessModulesFn>(psapi.get(), "EnumProcessModules");
  auto pfnGetModuleFileNameExW =
      ResolveSessionFunction<GetModuleFileNameExWFn>(psapi.get(), "GetModuleFileNameExW");
  if (pfnEnumProcesses == nullptr || pfnEnumProcessModules == nullptr ||
      pfnGetModuleFileNameExW == nullptr) {
    LOG_ERROR(L"GetProcAddress failed.");
    *error = PROCESS_LOOKUP_NO_FUNCTION;
    return FALSE;
  }

  DWORD processIds[kProcessIdBytes / sizeof(DWORD)] = {};
  DWORD used = 0;
  if (!pfnEnumProcesses(processIds, kProcessIdBytes, &used)) {
    LOG_ERROR(L"pfnEnumProcesses() failed for error(%u)", ::GetLastError());
    *error = PROCESS_LOOKUP_ENUM_FAILED;
    return FALSE;
  }
  // used counts bytes, so it is held to the buffer size and divided by 4: 400 bytes give 100 ids.
  DWORD count = (used < kProcessIdBytes ? used : kProcessIdBytes) / sizeof(DWORD);
  for (DWORD index = 0; index < count; ++index) {
    ScopedHandle process(
        ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processIds[index]));
    if (!process) continue;
    HMODULE modules[kModuleBytes / sizeof(HMODULE)] = {};
    DWORD needed = 0;
    if (!pfnEnumProcessModules(process.get(), modules, kModuleBytes, &needed)) continue;
    wchar_t moduleName[MAX_PATH] = {};
    // modules[0] is the first entry EnumProcessModules returns, the process's main executable.
    if (pfnGetModuleFileNameExW(process.get(), modules[0], moduleName, MAX_PATH) == 0) continue;
    // imageName is compared as a bare file name, so a value that includes a folder never matches.
    if (::lstrcmpiW(FileNamePart(moduleName), imageName) == 0) {
      *processId = processIds[index];
      LOG_INFO(L"end(successful).");
      return TRUE;
    }
  }
  *error = PROCESS_LOOKUP_NOT_FOUND;
  LOG_ERROR(L"end(failed).");
  return FALSE;
}
