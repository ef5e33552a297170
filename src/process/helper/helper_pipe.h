// One request to the suite's updater helper service over its named pipe
// "\\.\pipe\corvuphelperpipe": one connection, one request, one reply.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

// Longest the helper pipe is waited for while it is busy, in all.
constexpr DWORD kHelperPipeBusyLimit = 20000;
// Longest the writing of a request may take once connected, and the same
// again for the reading of its reply: a helper that stops reading or never
// answers must not hold the caller for ever.
constexpr DWORD kHelperPipeIoLimit = kHelperPipeBusyLimit;

// Sends command with payload (header, scrambled payload) and returns the
// helper's 4-byte reply, which callers treat as a success flag. Nothing is
// sent before the pipe's server is known to be the helper: a process running
// as LocalSystem (or as the account this program runs as, which is SYSTEM in
// production), read through GetNamedPipeServerProcessId and its token; a
// pipe of the helper's name made first by a process of any other account is
// logged and treated as a helper that is not there. 0 on any failure: no
// payload, a pipe that cannot be opened or stays busy for longer than
// kHelperPipeBusyLimit, a server that is not the helper, a failed write or read, a request not
// taken or not answered within kHelperPipeIoLimit. payload is not changed.
DWORD SendHelperPipeRequest(DWORD command, const BYTE* payload, DWORD length);

// Test seams, in force while their object lives; when it goes, what was in
// force before comes back. The pipe's name (null: the helper's own pipe), and
// the clock and the wait for a busy pipe (null: GetTickCount and WaitNamedPipeW),
// and the limit of the write and of the read (in place of kHelperPipeIoLimit).
using HelperPipeClockFn = DWORD (*)();
using HelperPipeWaitFn = BOOL (*)(const wchar_t* pipeName, DWORD timeout);
class ScopedHelperPipeNameForTest : ScopedOverride<const wchar_t*> {
 public:
  explicit ScopedHelperPipeNameForTest(const wchar_t* pipeName);
};
class ScopedHelperPipeWaitForTest {
 public:
  ScopedHelperPipeWaitForTest(HelperPipeClockFn clock, HelperPipeWaitFn wait);

 private:
  ScopedOverride<HelperPipeClockFn> clock_;
  ScopedOverride<HelperPipeWaitFn> wait_;
};
// The account the pipe's server must run as, a SID in text form (null: the
// helper's own, LocalSystem, or this program's account); while a test names
// one, only that one.
class ScopedHelperPipeServerAccountForTest : ScopedOverride<const wchar_t*> {
 public:
  explicit ScopedHelperPipeServerAccountForTest(const wchar_t* sid);
};
class ScopedHelperPipeIoLimitForTest : ScopedOverride<DWORD> {
 public:
  explicit ScopedHelperPipeIoLimitForTest(DWORD milliseconds);
};
