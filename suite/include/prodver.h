// Interface of the product-version library prodver.dll.
#pragma once

#include <windows.h>

#ifdef PRODVER_BUILD
#define PRODVER_API extern "C" __declspec(dllexport)
#else
#define PRODVER_API extern "C" __declspec(dllimport)
#endif

PRODVER_API unsigned char MapRegistryKeyPath(const wchar_t* keyPath, wchar_t* path, DWORD capacity);
PRODVER_API unsigned char GetProductVersion(DWORD* major, DWORD* minor, DWORD* build);
PRODVER_API unsigned char GetVersionString(wchar_t* text, DWORD capacity);
