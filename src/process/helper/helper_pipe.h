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
// helper's 4-byte reply, which callers treat as a success flag. 0 on any
// failure: no payload, a pipe that cannot be opened or stays busy for longer
// than kHelperPipeBusyLimit, a failed write or read, a request not taken or
// not answered within kHelperPipeIoLimit. payload is not changed.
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
class ScopedHelperPipeIoLimitForTest : ScopedOverride<DWORD> {
 public:
  explicit ScopedHelperPipeIoLimitForTest(DWORD milliseconds);
};
