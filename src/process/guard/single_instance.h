// Whether another installation holds the single-instance guard.
#pragma once

// True when an event of the namespaced name, or of one of its variants
// suffixed with a known agent version, can be opened. Any failure to open
// (access denied included) counts as "not running".
bool IsAlreadyRunning(const wchar_t* name);
