// The tenant configuration file "clagnt.dat" on disk.
#pragma once

#include <windows.h>

#include <string>

// Reads the file (at most kTenantTextSize bytes; a larger or empty file
// fails) and deciphers it into json (size bytes).
bool ReadTenantClientInfo(const wchar_t* path, char* json, DWORD size);

// Replaces the content of the existing file with text, keeping the file's
// own access list and attributes. The text is written whole to
// "<path>.new" beside it first and put in the file's place with ReplaceFile
// (which keeps them) only when complete. While the running agent holds the
// file open without delete sharing, the file cannot be replaced: its content
// is then overwritten in place (other writers denied while it is open), and
// a write that fails puts the old content back. Either way a failure leaves
// the file as it was and no "<path>.new" behind.
bool ReplaceTenantFile(const wchar_t* path, const std::string& text);
