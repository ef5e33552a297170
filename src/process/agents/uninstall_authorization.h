// The text that lets an old agent's uninstaller run without asking for the
// agent's uninstall password. It is built through the agent support library
// at each run from the old installation's data and is never logged or kept.
#pragma once

#include <windows.h>

#include <cstddef>

#include "process/agents/known_agent_versions.h"

// Capacity, in characters, of an authorization buffer.
constexpr size_t kUninstallAuthorizationSize = 520;

// agentFolder: the old agent's folder, without a trailing backslash. Fails,
// with its reason logged, when any piece cannot be had or the result would
// be empty or not fit; authorization is then empty.
bool BuildUninstallAuthorization(const wchar_t* agentFolder, const AgentVersion& oldVersion,
                                 wchar_t* authorization, size_t capacity);
