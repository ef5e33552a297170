/*
 * Starts a command line as the user of a primary token, and loads the Advapi32 functions that the
 * launch and the token handling need. LoadUserTokenFunctions fills both function tables, and the
 * caller's ScopedLibrary keeps the library loaded. LaunchWithUserToken then builds the token's
 * environment and copies the command line into writable memory. It creates the process on the
 * interactive desktop, optionally waits for it and reads its exit code. Scoped owners free the
 * environment block, the copy and both process handles on every return.
 */
#include "process/session/user_token_launch.h"

#include <cstring>
#include <cwchar>

#include "platform/scoped_types.h"
#include "run/log/log.h"

namespace {

// The environment block, destroyed through the resolved function.
class EnvironmentBlock {
 public:
  // Holds the pointer that the environment call fills in and frees it with the destroy function
  // given here. Copying is deleted so that the block is freed only once.
  explicit EnvironmentBlock(DestroyEnvironmentBlockFn destroy) : destroy_(destroy) {}
  ~EnvironmentBlock() {
    if (block_ != nullptr) destroy_(block_);
  }
  EnvironmentBlock(const EnvironmentBlock&) = delete;
  EnvironmentBlock& operator=(const EnvironmentBlock&) = delete;
  LPVOID* address() { return &block_; }
  LPVOID get() const { return block_; }
  void forget() { block_ = nullptr; }

 private:
  DestroyEnvironmentBlockFn destroy_;
  LPVOID block_ = nullptr;
};

}  // namespace

HMODULE LoadSessionLibrary(const char* caller, LPCWSTR messagePrefix, LPCWSTR fileName) {
  HMODULE module = CurrentUserSessionApi().loadSystemLibrary(fileName);
  if (module == nullptr) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"%sLoadLibrary(%s) failed error(%u)", messagePrefix,
                fileName, ::GetLastError());
  }
  return module;
}

BOOL LaunchWithUserToken(const char* caller, LPCWSTR messagePrefix,
                         const UserLaunchFunctions& functions, HANDLE primaryToken,
                         LPCWSTR commandLine, DWORD wait, DWORD* exitCode) {
  EnvironmentBlock environment(functions.pfnDestroyEnvironmentBlock);
  DWORD creationFlags = CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS;
  if (functions.pfnCreateEnvironmentBlock(environment.address(), primaryToken, FALSE)) {
    creationFlags |= CREATE_UNICODE_ENVIRONMENT;
  } else {
    // After a failed creation the pointer may hold anything. Clearing it keeps the destructor from
    // destroying it, and the call below gets a null environment with no Unicode flag.
    environment.forget();
  }

  // CreateProcessAsUserW may write into the command line: hand it a copy.
  size_t length = std::wcslen(commandLine);
  ScopedHeapMem buffer(
      ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, (length + 1) * sizeof(wchar_t)));
  if (!buffer) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"%sHeapAlloc() failed for commandline(%s) error(%u)",
                messagePrefix, commandLine, static_cast<unsigned>(ERROR_NOT_ENOUGH_MEMORY));
    return FALSE;
  }
  wchar_t* writable = static_cast<wchar_t*>(buffer.get());
  std::wmemcpy(writable, commandLine, length + 1);

  // This is a writable array rather than a literal because lpDesktop is a non-const pointer.
  wchar_t desktop[] = L"winsta0\\default";
  STARTUPINFOW startup;
  std::memset(&startup, 0, sizeof(startup));
  startup.cb = sizeof(startup);
  startup.lpDesktop = desktop;
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof(process));

  if (!functions.pfnCreateProcessAsUserW(primaryToken, nullptr, writable, nullptr, nullptr, FALSE,
                                         creationFlags, environment.get(), nullptr, &startup,
                                         &process)) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR,
                L"%sCreateProcessAsUser() failed for commandline(%s) error(%u)", messagePrefix,
                commandLine, ::GetLastError());
    return FALSE;
  }
  // Both handles are closed on every later return. The thread handle is never used, but it still
  // has to be closed.
  ScopedHandle processHandle(process.hProcess);
  ScopedHandle threadHandle(process.hThread);

  // Only the exact value 1 waits. With any other value the exit code is read at once, and it is
  // STILL_ACTIVE while the child still runs.
  if (wait == 1) {
    VEXA_LOG_AS(caller, LOG_LEVEL_INFO, L"before calling WaitForSingleObject");
    ::WaitForSingleObject(processHandle.get(), INFINITE);
    VEXA_LOG_AS(caller, LOG_LEVEL_INFO, L"after calling WaitForSingleObject");
  }
  if (!::GetExitCodeProcess(processHandle.get(), exitCode)) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"%sGetExitCodeProcess() failed for error(%u)",
                messagePrefix, ::GetLastError());
    *exitCode = 0;
  }
  // TRUE means only that the process was created, even when its exit code could not be read and
  // was set to 0.
  return TRUE;
}

bool LoadUserTokenFunctions(const char* caller, LPCWSTR messagePrefix, ScopedLibrary* advapi,
                            UserLaunchFunctions* launch, UserTokenFunctions* tokens) {
  // advapi keeps ownership of the library, so the resolved pointers are usable only while the
  // caller keeps it loaded.
  advapi->reset(LoadSessionLibrary(caller, messagePrefix, L"Advapi32.dll"));
  if (!*advapi) return false;
  launch->pfnCreateProcessAsUserW =
      ResolveSessionFunction<CreateProcessAsUserWFn>(advapi->get(), "CreateProcessAsUserW");
  tokens->pfnGetTokenInformation =
      ResolveSessionFunction<GetTokenInformationFn>(advapi->get(), "GetTokenInformation");
  tokens->pfnDuplicateTokenEx =
      ResolveSessionFunction<DuplicateTokenExFn>(advapi->get(), "DuplicateTokenEx");
  // All three functions are required. On failure the out-structures may hold some resolved and
  // some null pointers, so callers should use them only after true.
  if (launch->pfnCreateProcessAsUserW == nullptr || tokens->pfnGetTokenInformation == nullptr ||
      tokens->pfnDuplicateTokenEx == nullptr) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR,
                L"%sGetProcAddress(CreateProcessAsUser / DuplicateTokenEx) failed error(%u)",
                messagePrefix, ::GetLastError());
    return false;
  }
  return true;
}
