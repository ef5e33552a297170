// The restart message shown to the logged-on user through the suite's
// message program "REBOOTUI.EXE", and the restart that may follow.
#pragma once

#include <windows.h>
#include "run/report/error_codes.h"

extern const wchar_t kRebootMessageProgram[];  // "REBOOTUI.EXE"

// Exit code of the message program that asks for a restart at once.
constexpr DWORD kRestartNowExitCode = 100;

// The message of a setup file found corrupt (no installation result: the
// driver's own, for a build that fails its check).
enum : int {
  INST_RESULT_SETUP_CORRUPT = 201,
};

// Install action recorded when the computer restarts without asking.
constexpr DWORD kActionRestartingAutomatically = 33;

// Shows the message for an installation result (nothing for success and for
// results without a message), waits for the user's answer and restarts the
// computer when the user asked for it (exit code 100) or when the agent's
// reboot-on-redirection flag asks for an automatic restart (never read on a
// server). The flag is cleared once a restart was initiated.
void ShowMessage(int installationResult);
