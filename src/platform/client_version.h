// The client agent's version from its product information file.
#pragma once

#include <windows.h>

// Reads MSICONF.DAT from the program folder or, when there is none, from the
// folder registered under App Paths for the protection product. Fails when
// neither file exists or the file cannot be read. Logs nothing.
BOOL CFGetClientVersion(WORD* major, WORD* minor);
