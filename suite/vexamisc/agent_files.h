// The files under config\ that hold the agent support library's state.
#pragma once

#include <string>

#include "../common/module_config.h"

// Settings: sections "FOLDERS", "DATA_FOR_UPGRADE", "AGENT_FLAGS", "PROXY".
inline bool GetAgentIniPath(std::wstring* path) { return GetOwnConfigFile(L"agent.ini", path); }
// Data store items, file name inside a config\ folder.
constexpr wchar_t kAgentStoreFileName[] = L"agentstore.ini";
