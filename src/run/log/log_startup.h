// Start-up of the diagnostic log: log paths beside the program and the
// configured levels, before the first line is written.
#pragma once

#include <windows.h>

// Fixes the process's log settings from the program folder and
// config\vexaconf.ini. Without a program folder the log lives under "c:\";
// without a readable configuration, errors and info lines go to a 10 MiB log.
void InitializeLogging();
