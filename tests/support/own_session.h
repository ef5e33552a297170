// Wine enumerates no sessions; the test tools that show something in the
// logged-on user's session report their own session as the active console.
#pragma once

#include "process/session/user_session_api.h"

// The session functions with WTSEnumerateSessionsW answering one active
// session, "Console", the caller's own; everything else as the system has it.
UserSessionApi OwnSessionAsActive();
