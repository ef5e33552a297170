// Names of the kernel events this program shares with other processes:
// "Global\<name>" where the system has session namespaces, the bare name on
// the 9x family and on NT 3.x/4.0.
#pragma once

#include <windows.h>

#include <cstddef>

#include "process/agents/known_agent_versions.h"

// Capacity, in characters, of an event name buffer.
constexpr size_t kEventNameCapacity = 512;

// Builds the namespaced name for the running system. A name that does not fit
// in capacity is refused (false, empty buffer), never cut.
bool BuildEventName(const wchar_t* name, wchar_t* buffer, size_t capacity);

// The same for a given platform: isNT from IsNTPlatform, osTypeCode from
// GetOSTypeCode.
bool BuildEventNameFor(const wchar_t* name, bool isNT, DWORD osTypeCode, wchar_t* buffer,
                       size_t capacity);

// "<namespaced name> <major>.<minor>": the guard name an agent of that
// version used. Refused like BuildEventName when it does not fit.
bool BuildVersionedEventName(const wchar_t* namespacedName, const AgentVersion& version,
                             wchar_t* buffer, size_t capacity);
