// Where the stand-ins keep their state: the config\ folder beside the module
// (DLL or program) that holds this code.
#pragma once

#include <string>

// Folder of the module containing this code, ending in a backslash.
bool GetOwnModuleFolder(std::wstring* folder);
// GetOwnModuleFolder + "config\".
bool GetOwnConfigFolder(std::wstring* folder);
// GetOwnConfigFolder + fileName.
bool GetOwnConfigFile(const wchar_t* fileName, std::wstring* path);
