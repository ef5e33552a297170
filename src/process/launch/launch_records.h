// The launch records every CreateProcessW launcher fills the same way.
#pragma once

#include <windows.h>

// Zero-filled, cb set, STARTF_USESHOWWINDOW with the given show state.
void FillStartupInfo(STARTUPINFOW* startup, WORD showWindow);

// Zero-filled, nLength set, no security descriptor, not inheritable.
void FillSecurityAttributes(SECURITY_ATTRIBUTES* attributes);

// A show flag: true shows the window normally, false hides it.
WORD ShowStateFromFlag(BOOL show);
