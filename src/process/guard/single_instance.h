// Whether another installation holds the single-instance guard.
#pragma once

// True when an event of the namespaced name, or of one of its variants
// suffixed with a known agent version, can be opened (kGuardTestRights) and
// is owned by a trusted account (guard_owner.h). Any failure to open (access
// denied included) counts as "not running", and so does an event of another
// owner: a squatter's, logged.
bool IsAlreadyRunning(const wchar_t* name);
