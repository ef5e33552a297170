// Client agents older than the current one: stopping and disabling their services.
#pragma once

#include <windows.h>

#include "process/agents/known_agent_versions.h"

// Error codes of StopOldClientAgents.
enum : DWORD {
  STOP_OLD_AGENTS_MISSING_ARGUMENT = 1,
  STOP_OLD_AGENTS_LIST_FAILED = 2,
};

// Stops and then disables the service of every installed version older than
// current that is a row of KnownAgentVersions. A version that cannot be
// stopped or disabled is logged and the others are still handled.
bool StopOldClientAgents(const AgentVersion* current, DWORD* error);
