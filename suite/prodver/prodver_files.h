// The file that holds the product-version library's state.
#pragma once

#include <string>

#include "../common/module_config.h"

// Sections "PRODUCT", "AGENT", "SUITE" (key "version") and "REGISTRY_MAP".
inline bool GetProdverIniPath(std::wstring* path) { return GetOwnConfigFile(L"prodver.ini", path); }
