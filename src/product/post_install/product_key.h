// The protection product's registry key "SOFTWARE\<company>\<product>"
// (tags from the program folder's scanchk.dat) and the suite's marks in it.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

using RegSetValueFn = LONG(WINAPI*)(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                                    const BYTE* data, DWORD bytes);

// Test seam: while the object lives, SetRegistryEntry writes the value
// through call instead of RegSetValueExW (null: the real call), so that a
// test can refuse one value of the key and let the others through. The
// call in force before comes back when the object goes.
class ScopedRegSetValueForTest : ScopedOverride<RegSetValueFn> {
 public:
  explicit ScopedRegSetValueForTest(RegSetValueFn call);
};

// Sets valueName to text (REG_SZ), creating the key when missing.
bool SetRegistryEntry(const wchar_t* valueName, const wchar_t* text);

// Deletes valueName from the key.
bool DeleteRegistryEntry(const wchar_t* valueName);

// Writes (add) or deletes "AdminConsoleVersion", the suite version text,
// with this process trusted by the product's self-protection.
bool AddRemoveTDMVersionInRegistry(bool add);
