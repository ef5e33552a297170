// The protection product's registry key "SOFTWARE\<company>\<product>"
// (tags from the program folder's scanchk.dat) and the suite's marks in it.
#pragma once

#include <windows.h>

// Sets valueName to text (REG_SZ), creating the key when missing.
bool SetRegistryEntry(const wchar_t* valueName, const wchar_t* text);

// Deletes valueName from the key.
bool DeleteRegistryEntry(const wchar_t* valueName);

// Writes (add) or deletes "AdminConsoleVersion", the suite version text,
// with this process trusted by the product's self-protection.
bool AddRemoveTDMVersionInRegistry(bool add);
