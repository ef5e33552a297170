#include "process/helper/helper_pipe.h"

#include <sddl.h>

#include <vector>

#include "platform/scoped_types.h"
#include "platform/trusted_owner.h"
#include "process/helper/helper_pipe_request.h"
#include "run/log/log.h"

namespace {

const char kLogFunction[] = "SendHelperPipeRequest";

const wchar_t kHelperPipeName[] = L"\\\\.\\pipe\\corvuphelperpipe";

// Wine's WaitNamedPipeW fails with this while the server replaces its pipe
// instance, although the next open succeeds: the open decides.
constexpr DWORD kPipeBeingReplaced = 676;

// The account the helper service runs as: LocalSystem.
const wchar_t kHelperAccountSid[] = L"S-1-5-18";

const wchar_t* g_pipeName = nullptr;
const wchar_t* g_serverAccount = nullptr;
HelperPipeClockFn g_clock = nullptr;
HelperPipeWaitFn g_wait = nullptr;
DWORD g_ioLimit = kHelperPipeIoLimit;

const wchar_t* PipeName() { return g_pipeName != nullptr ? g_pipeName : kHelperPipeName; }

DWORD Now() { return g_clock != nullptr ? g_clock() : ::GetTickCount(); }

BOOL WaitForPipe(const wchar_t* name, DWORD timeout) {
  return g_wait != nullptr ? g_wait(name, timeout) : ::WaitNamedPipeW(name, timeout);
}

// Opens the pipe for reading and writing; while it is busy, waits for it up
// to kHelperPipeBusyLimit in all. The server may identify this process but
// not act with its rights. Opened for overlapped I/O, so that a write or a
// read can be given up.
bool OpenHelperPipe(ScopedHandle* pipe) {
  const wchar_t* name = PipeName();
  const DWORD start = Now();
  for (;;) {
    pipe->reset(::CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | FILE_FLAG_OVERLAPPED, nullptr));
    if (pipe->valid()) return true;
    DWORD error = ::GetLastError();
    if (error != ERROR_PIPE_BUSY) {
      VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"CreateFile Failed %lu", error);
      return false;
    }
    const DWORD waited = Now() - start;
    if (waited >= kHelperPipeBusyLimit) {
      VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"Pipe busy for %lu ms, giving up %lu", waited,
                  error);
      return false;
    }
    if (!WaitForPipe(name, kHelperPipeBusyLimit - waited)) {
      error = ::GetLastError();
      if (error != kPipeBeingReplaced) {
        VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"WaitNamedPipe Failed %lu", error);
        return false;
      }
    }
  }
}

// The TOKEN_USER of a process's token (or of this process's own, for
// process null) into *user; logs a failure.
bool ReadTokenUser(HANDLE process, ScopedHeapMem* user) {
  ScopedHandle token;
  if (!::OpenProcessToken(process != nullptr ? process : ::GetCurrentProcess(), TOKEN_QUERY,
                          token.address())) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"OpenProcessToken Failed %lu", ::GetLastError());
    return false;
  }
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size) &&
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"GetTokenInformation Failed %lu", ::GetLastError());
    return false;
  }
  user->reset(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!*user) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"HeapAlloc Failed %lu",
                static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    return false;
  }
  if (!::GetTokenInformation(token.get(), TokenUser, user->get(), size, &size)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"GetTokenInformation Failed %lu", ::GetLastError());
    return false;
  }
  return true;
}

PSID UserSid(const ScopedHeapMem& user) { return static_cast<TOKEN_USER*>(user.get())->User.Sid; }

// Whether account is one the helper may run as: the test's account while a
// test names one, else LocalSystem or the account this program runs as
// (SYSTEM in production; under Wine the one user every process runs as).
bool IsHelperAccount(PSID account) {
  const wchar_t* expected = g_serverAccount != nullptr ? g_serverAccount : kHelperAccountSid;
  PSID sid = nullptr;
  if (!::ConvertStringSidToSidW(expected, &sid)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"ConvertStringSidToSid (%s) Failed %lu", expected,
                ::GetLastError());
    return false;
  }
  ScopedLocalMem expectedSid(sid);
  if (::EqualSid(account, expectedSid.get())) return true;
  if (g_serverAccount != nullptr) return false;
  ScopedHeapMem own;
  return ReadTokenUser(nullptr, &own) && ::EqualSid(account, UserSid(own));
}

// Before anything is sent: the pipe's server must be the helper, a process
// running as the helper's account. Anyone may create a pipe of the helper's
// name first; such a server gets nothing. Logs a refusal with the server's
// process and account.
bool IsServedByHelper(HANDLE pipe) {
  ULONG serverId = 0;
  if (!::GetNamedPipeServerProcessId(pipe, &serverId)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"GetNamedPipeServerProcessId Failed %lu",
                ::GetLastError());
    return false;
  }
  ScopedHandle server(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverId));
  if (!server) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"OpenProcess (server %lu) Failed %lu", serverId,
                ::GetLastError());
    return false;
  }
  ScopedHeapMem user;
  if (!ReadTokenUser(server.get(), &user)) return false;
  if (IsHelperAccount(UserSid(user))) return true;
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
              L"Pipe server (process %lu) runs as (%s), not as the helper's account: nothing "
              L"sent %lu",
              serverId, SidText(UserSid(user)).c_str(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  return false;
}

// Milliseconds left of the I/O limit since start; 0 once it has passed.
DWORD Remaining(DWORD start) {
  const DWORD elapsed = Now() - start;
  return elapsed < g_ioLimit ? g_ioLimit - elapsed : 0;
}

// Waits up to limit ms for an overlapped write or read that was started
// (started: what WriteFile or ReadFile returned). On a time-out the
// operation is cancelled and its end waited for, so that neither its buffer
// nor its OVERLAPPED is in use any more; one that ended meanwhile counts as
// ended. false with the Win32 error, ERROR_TIMEOUT for a time-out.
bool CompleteWithin(HANDLE pipe, BOOL started, OVERLAPPED* overlapped, DWORD limit, DWORD* done,
                    DWORD* error) {
  *done = 0;
  DWORD waitError = 0;
  if (!started) {
    *error = ::GetLastError();
    if (*error != ERROR_IO_PENDING) return false;
    const DWORD waited = ::WaitForSingleObject(overlapped->hEvent, limit);
    if (waited != WAIT_OBJECT_0) {
      waitError = waited == WAIT_TIMEOUT ? static_cast<DWORD>(ERROR_TIMEOUT) : ::GetLastError();
      ::CancelIo(pipe);
    }
  }
  if (!::GetOverlappedResult(pipe, overlapped, done, TRUE)) {
    *error = waitError != 0 ? waitError : ::GetLastError();
    return false;
  }
  return true;
}

enum class PipeIo { kWrite, kRead };

// Writes or reads exactly size bytes within limit ms; logs a failure.
bool TransferWithin(HANDLE pipe, PipeIo io, BYTE* buffer, DWORD size, DWORD limit) {
  ScopedHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"CreateEvent Failed %lu", ::GetLastError());
    return false;
  }
  OVERLAPPED overlapped = {};
  overlapped.hEvent = event.get();
  const BOOL started = io == PipeIo::kWrite ? ::WriteFile(pipe, buffer, size, nullptr, &overlapped)
                                            : ::ReadFile(pipe, buffer, size, nullptr, &overlapped);
  DWORD done = 0;
  DWORD error = 0;
  if (CompleteWithin(pipe, started, &overlapped, limit, &done, &error)) {
    if (done == size) return true;
    error = io == PipeIo::kWrite ? ERROR_WRITE_FAULT : ERROR_HANDLE_EOF;
  }
  if (error == ERROR_TIMEOUT) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"%s timed out after %lu ms %lu",
                io == PipeIo::kWrite ? L"WriteFile" : L"ReadFile", g_ioLimit, error);
  } else if (io == PipeIo::kWrite) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"WriteFile Failed %lu", error);
  } else {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"ReadFile Failed (%lu bytes) %lu", done, error);
  }
  return false;
}

}  // namespace

ScopedHelperPipeNameForTest::ScopedHelperPipeNameForTest(const wchar_t* pipeName)
    : ScopedOverride(g_pipeName, pipeName) {}

ScopedHelperPipeWaitForTest::ScopedHelperPipeWaitForTest(HelperPipeClockFn clock,
                                                         HelperPipeWaitFn wait)
    : clock_(g_clock, clock), wait_(g_wait, wait) {}

ScopedHelperPipeServerAccountForTest::ScopedHelperPipeServerAccountForTest(const wchar_t* sid)
    : ScopedOverride(g_serverAccount, sid) {}

ScopedHelperPipeIoLimitForTest::ScopedHelperPipeIoLimitForTest(DWORD milliseconds)
    : ScopedOverride(g_ioLimit, milliseconds) {}

DWORD SendHelperPipeRequest(DWORD command, const BYTE* payload, DWORD length) {
  LOG_INFO(L"Entry.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"end");
  if (payload == nullptr) {
    LOG_ERROR(L"No payload %lu", static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return 0;
  }
  ScopedHandle pipe;
  if (!OpenHelperPipe(&pipe) || !IsServedByHelper(pipe.get())) return 0;
  std::vector<BYTE> request = BuildHelperPipeRequest(command, payload, length);
  // The request's two writes share one limit; the reply has its own.
  const DWORD start = Now();
  if (!TransferWithin(pipe.get(), PipeIo::kWrite, request.data(), kHelperRequestHeaderSize,
                      Remaining(start)) ||
      (length > 0 &&
       !TransferWithin(pipe.get(), PipeIo::kWrite, request.data() + kHelperRequestHeaderSize,
                       length, Remaining(start)))) {
    return 0;
  }
  DWORD reply = 0;
  if (!TransferWithin(pipe.get(), PipeIo::kRead, reinterpret_cast<BYTE*>(&reply), sizeof reply,
                      g_ioLimit)) {
    return 0;
  }
  return reply;
}
