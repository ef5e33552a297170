// Whether a token belongs to the Administrators group.
#pragma once

#include <windows.h>

#include "process/session/user_session_api.h"

// Duplicates token for impersonation with pfnDuplicateTokenEx and checks its
// membership of Administrators into *isAdmin. False when any argument is
// missing or a step fails.
BOOL IsUserAdmin(HANDLE token, DuplicateTokenExFn pfnDuplicateTokenEx, bool* isAdmin);
