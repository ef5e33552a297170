// Whether the installed protection product belongs to the suite (managed,
// "CType" "4") at the client agent's version.
#pragma once

#include <windows.h>

#include "process/agents/known_agent_versions.h"

// The caller sets both flags to true. Clears *ctypeFlag when the product key's
// "CType" is not "4", and *versionFlag when its "AdminConsoleVersion" is
// missing, unreadable or not version printed "%d.%d". True when the product
// is managed and the client agent's version equals version.
bool IsAdminConAV(const AgentVersion& version, bool* ctypeFlag, bool* versionFlag);
