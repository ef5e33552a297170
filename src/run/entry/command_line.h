// The program's command line: two download URLs and an optional switch
// naming a client-agent job, or the single argument "1".
#pragma once

#include <windows.h>

#include <cstddef>

#include "run/report/install_ids.h"

// Longest URL the command line may carry (characters).
constexpr size_t kCommandLineUrlMax = 512;

struct CommandLine {
  DWORD noUrl = 0;  // 1: the single argument "1", a build already in place
  int installId = INSTALL_ID_PROTECTION_PRODUCT;
  wchar_t url1[kCommandLineUrlMax + 1] = {};
  wchar_t url2[kCommandLineUrlMax + 1] = {};
};

// Checks the arguments (argv[0] is the program) and fills commandLine.
// False, after logging why, when the start must end with exit code 0.
bool ParseCommandLine(int argc, const wchar_t* const* argv, CommandLine* commandLine);
