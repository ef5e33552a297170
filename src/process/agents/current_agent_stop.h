// Stopping the running client agent through its own service executable.
#pragma once

// Runs "vexasrvc.exe" of the program folder with " -stop", hidden, and waits
// for it to end; falls back to the shell when it cannot be started directly.
// True when one of the two started it.
bool StopCurrentVersionCAService();
