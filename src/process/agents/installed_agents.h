// The client agent versions installed side by side, found through the App
// Paths subkeys of their service executables ("vexasrvc706.exe" is 7.6).
#pragma once

#include <windows.h>

#include "process/agents/known_agent_versions.h"

constexpr BYTE kMaxInstalledAgents = 5;

// A count followed by up to kMaxInstalledAgents versions, in the order found.
struct InstalledAgentList {
  BYTE count;
  AgentVersion versions[kMaxInstalledAgents];
};

// Lists the installed versions from App Paths: the 32-bit registry view and,
// on a 64-bit Windows, then the 64-bit view; at most kMaxInstalledAgents, and
// a version found in both views only once. error receives the registry error
// of a failure; may be null.
bool IsClientAgentInstalled(InstalledAgentList* list, DWORD* error);

// The first installed version older than current, into oldVersion.
bool IsOldClientAgentInstalled(const AgentVersion* current, AgentVersion* oldVersion, DWORD* error);
