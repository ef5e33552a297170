/*
 * Holds the seam the session launchers call through. g_api points at the real table by default,
 * CurrentUserSessionApi reads it, and ScopedUserSessionApiForTest swaps in a test table, with a
 * null argument meaning the real one.
 */
#include "process/session/user_session_api.h"

#include "platform/library_load.h"
#include "platform/os_version.h"
#include "platform/system_folder.h"

namespace {

HMODULE LoadFromSystemFolder(LPCWSTR fileName) {
  wchar_t path[MAX_PATH] = {};
  // When GetSystemFilePath fails, ERROR_PATH_NOT_FOUND is set, so callers that log GetLastError
  // still see a code.
  if (!GetSystemFilePath(fileName, path, MAX_PATH)) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  return LoadLibraryByFullPath(path);
}

FARPROC ResolveFromModule(HMODULE module, LPCSTR name) { return ::GetProcAddress(module, name); }

bool RunsOnWindows2000() { return IsWindows2000(); }

const UserSessionApi kRealApi = {LoadFromSystemFolder, ResolveFromModule, RunsOnWindows2000};
const UserSessionApi* g_api = &kRealApi;

}  // namespace

const UserSessionApi& CurrentUserSessionApi() { return *g_api; }

ScopedUserSessionApiForTest::ScopedUserSessionApiForTest(const UserSessionApi* api)
    : ScopedOverride(g_api, api != nullptr ? api : &kRealApi) {}
