// The tenant configuration file "clagnt.dat" on disk.
#pragma once

#include <windows.h>

#include <string>

// Reads the file (at most kTenantTextSize bytes; a larger or empty file
// fails) and deciphers it into json (size bytes).
bool ReadTenantClientInfo(const wchar_t* path, char* json, DWORD size);

// Replaces the file with text: written whole to "<path>.new" beside it (other
// writers denied while it is open) and moved over the file only when
// complete, so a failed write leaves the file as it was.
bool ReplaceTenantFile(const wchar_t* path, const std::string& text);
