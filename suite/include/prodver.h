// Interface of the product-version library prodver.dll, exported by ordinal
// only. Each function returns a one-byte success flag (nonzero = success) and
// sets the thread's last error when it fails. State: config\prodver.ini
// (docs/suite.md).
#pragma once

#include <windows.h>

#ifdef __cplusplus
#define PRODVER_API extern "C"
#else
#define PRODVER_API
#endif

// A version as the suite passes it around: major, then minor.
struct ProductVersion {
  unsigned char major;
  unsigned char minor;
};

#ifdef __cplusplus
static_assert(sizeof(ProductVersion) == 2, "a version is two bytes");
#endif

// Ordinal 8: the key path under which the given registry key is to be read;
// the path itself unless config\prodver.ini maps it elsewhere.
PRODVER_API unsigned char __cdecl MapRegistryKeyPath(const wchar_t* keyPath, wchar_t* path,
                                                     DWORD capacity);
// Ordinal 20: with no path, the installed protection product's version; with
// the path of an existing client-agent folder or file, the agent's version.
PRODVER_API unsigned char __cdecl GetProductVersion(const wchar_t* path, ProductVersion* version);
// Ordinal 22: the suite version text, for example "7.6.0.12".
PRODVER_API unsigned char __cdecl GetVersionString(wchar_t* text, DWORD capacity);
