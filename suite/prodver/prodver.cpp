#define PRODVER_BUILD
#include "prodver.h"

unsigned char MapRegistryKeyPath(const wchar_t*, wchar_t*, DWORD) { return 0; }
unsigned char GetProductVersion(DWORD*, DWORD*, DWORD*) { return 0; }
unsigned char GetVersionString(wchar_t*, DWORD) { return 0; }
