// The client agent versions this program knows: the guard event of each of
// them carries the version as a suffix, and only agents of these versions are
// stopped or uninstalled as older agents.
#pragma once

#include <windows.h>

#include <cstddef>

struct AgentVersion {
  BYTE major;
  BYTE minor;  // printed as a number: minor 60 is 7.60, minor 6 is 7.6
};

constexpr size_t kKnownAgentVersionCount = 37;

// kKnownAgentVersionCount rows in release order, then a row of zeros that no
// loop reads.
extern const AgentVersion KnownAgentVersions[kKnownAgentVersionCount + 1];

// Prints the version as "%d.%d" into buffer (capacity in characters).
bool FormatAgentVersion(const AgentVersion& version, wchar_t* buffer, size_t capacity);
