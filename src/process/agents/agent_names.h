// Names that belong to a client agent version: its service name, its service
// executable under App Paths, and how versions compare and travel.
#pragma once

#include <windows.h>

#include <cstddef>

#include "process/agents/known_agent_versions.h"

// Capacity, in characters, of the name buffers below.
constexpr size_t kAgentNameSize = MAX_PATH;

extern const wchar_t kAppPathsKey[];  // "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths"
extern const wchar_t kAgentServiceExeStem[];  // "vexasrvc"

// A version as one 16-bit value: the low byte is the major, the high byte the minor.
inline WORD PackAgentVersion(const AgentVersion& version) {
  return MAKEWORD(version.major, version.minor);
}
inline AgentVersion UnpackAgentVersion(WORD packed) {
  return AgentVersion{LOBYTE(packed), HIBYTE(packed)};
}

// version is lower than current: a lower major, or the same major and a lower minor.
bool IsOlderAgentVersion(const AgentVersion& version, const AgentVersion& current);

// version is a row of KnownAgentVersions.
bool IsKnownAgentVersion(const AgentVersion& version);

// "Client Agent 7.6" for 7.6, "Client Agent 7.60" for 7.60.
bool FormatAgentServiceName(const AgentVersion& version, wchar_t* name, size_t capacity);

// "vexasrvc706.exe" for 7.6, "vexasrvc1013.exe" for 10.13, "vexasrvc.exe" for 3.0.
bool FormatAgentServiceExeName(const AgentVersion& version, wchar_t* name, size_t capacity);
