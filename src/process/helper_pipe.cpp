/*
 * Carries one request to the helper over its named pipe. OpenHelperPipe connects, retrying while
 * the pipe is busy until one shared deadline. The request from BuildHelperPipeRequest then goes
 * out as header and payload in two writes, and a single 4-byte read gives the reply. The
 * module-level pipe name, clock and wait function are null unless a test override object is alive;
 * while one is, they replace the real pipe name, GetTickCount and WaitNamedPipeW.
 */
#include "process/helper_pipe.h"

#include <vector>

#include "platform/scoped_types.h"
#include "process/helper_pipe_request.h"
#include "run/log.h"

namespace {

const wchar_t kHelperPipeName[] = L"\\\\.\\pipe\\corvuphelperpipe";

// Wine's WaitNamedPipeW fails with this while the server replaces its pipe
// instance, although the next open succeeds: the open decides.
constexpr DWORD kPipeBeingReplaced = 676;

const wchar_t* g_pipeName = nullptr;
HelperPipeClockFn g_clock = nullptr;
HelperPipeWaitFn g_wait = nullptr;

const wchar_t* PipeName() { return g_pipeName != nullptr ? g_pipeName : kHelperPipeName; }

DWORD Now() { return g_clock != nullptr ? g_clock() : ::GetTickCount(); }

BOOL WaitForPipe(const wchar_t* name, DWORD timeout) {
  return g_wait != nullptr ? g_wait(name, timeout) : ::WaitNamedPipeW(name, timeout);
}

// Opens the pipe for reading and writing; while it is busy, waits for it up
// to kHelperPipeBusyLimit in all. The server may identify this process but
// not act with its rights.
bool OpenHelperPipe(ScopedHandle* pipe) {
  const wchar_t* name = PipeName();
  const DWORD start = Now();
  for (;;) {
    pipe->reset(::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe->valid()) return true;
    DWORD error = ::GetLastError();
    if (error != ERROR_PIPE_BUSY) {
      VEXA_LOG_AS("SendHelperPipeRequest", LOG_LEVEL_ERROR, L"CreateFile Failed %lu", error);
      return false;
    }
    // Unsigned subtraction stays right across a tick-count wrap: a start of 0xFFFFFF00 and a now
    // of 0x100 give 0x200 ms.
    const DWORD waited = Now() - start;
    if (waited >= kHelperPipeBusyLimit) {
      VEXA_LOG_AS("SendHelperPipeRequest", LOG_LEVEL_ERROR,
                  L"Pipe busy for %lu ms, giving up %lu", waited, error);
      return false;
    }
    // Waits only for what is left of the limit: after 15000 ms busy the wait gets 5000, so opens
    // and waits share 20000 ms in all. A successful wait loops back to the open, since another
    // client may take the freed instance first.
    if (!WaitForPipe(name, kHelperPipeBusyLimit - waited)) {
      error = ::GetLastError();
      if (error != kPipeBeingReplaced) {
        VEXA_LOG_AS("SendHelperPipeRequest", LOG_LEVEL_ERROR, L"WaitNamedPipe Failed %lu",
                    error);
        return false;
      }
    }
  }
}

bool WriteAll(HANDLE pipe, const BYTE* data, DWORD size) {
  DWORD written = 0;
  if (!::WriteFile(pipe, data, size, &written, nullptr) || written != size) {
    VEXA_LOG_AS("SendHelperPipeRequest", LOG_LEVEL_ERROR, L"WriteFile Failed %lu",
                ::GetLastError());
    return false;
  }
  return true;
}

}  // namespace

ScopedHelperPipeNameForTest::ScopedHelperPipeNameForTest(const wchar_t* pipeName)
    : ScopedOverride(g_pipeName, pipeName) {}

ScopedHelperPipeWaitForTest::ScopedHelperPipeWaitForTest(HelperPipeClockFn clock,
                                                         HelperPipeWaitFn wait)
    : clock_(g_clock, clock), wait_(g_wait, wait) {}

DWORD SendHelperPipeRequest(DWORD command, const BYTE* payload, DWORD length) {
  LOG_INFO(L"Entry.");
  if (payload == nullptr) {
    LOG_ERROR(L"No payload %lu", static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    LOG_INFO(L"end");
    return 0;
  }
  ScopedHandle pipe;
  if (!OpenHelperPipe(&pipe)) {
    LOG_INFO(L"end");
    return 0;
  }
  const std::vector<BYTE> request = BuildHelperPipeRequest(command, payload, length);
  // A zero-length payload sends only the 12-byte header.
  if (!WriteAll(pipe.get(), request.data(), kHelperRequestHeaderSize) ||
      (length > 0 && !WriteAll(pipe.get(), request.data() + kHelperRequestHeaderSize, length))) {
    LOG_INFO(L"end");
    return 0;
  }
  DWORD reply = 0;
  DWORD read = 0;
  if (!::ReadFile(pipe.get(), &reply, sizeof reply, &read, nullptr) || read != sizeof reply) {
    // Between one and three bytes read is logged as ERROR_HANDLE_EOF; with none read, ReadFile's
    // own last error is logged.
    const DWORD error = read != 0 ? ERROR_HANDLE_EOF : ::GetLastError();
    LOG_ERROR(L"ReadFile Failed (%lu bytes) %lu", read, error);
    LOG_INFO(L"end");
    return 0;
  }
  LOG_INFO(L"end");
  return reply;
}
