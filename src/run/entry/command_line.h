// The program's command line: two download URLs and an optional switch
// naming a client-agent job, or the single argument "1".
#pragma once

#include <windows.h>

#include <cstddef>

// The job a start asks for.
enum : int {
  INSTALL_ID_PROTECTION_PRODUCT = 0,
  INSTALL_ID_SERVICE_PACK = 1,         // "-casp"
  INSTALL_ID_SERVER_SERVICE_PACK = 2,  // "-cassp"
  INSTALL_ID_AGENT_UPGRADE = 3,        // "-caupg"
  INSTALL_ID_RELAY_UPGRADE = 4,        // "-carpupg"
  INSTALL_ID_AGENT_MIGRATION = 7,      // "-camgt"
};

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
