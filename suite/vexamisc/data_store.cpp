#define VEXAMISC_BUILD
#include "vexamisc.h"

unsigned char CLOpenDatabase(HANDLE* store) { return 0; }
unsigned char CLGetDataByType(HANDLE, DWORD, DWORD, DWORD, void*) { return 0; }
unsigned char CLSetDataByType(HANDLE, DWORD, DWORD, DWORD, const void*) { return 0; }
unsigned char CLCloseDatabase(HANDLE) { return 0; }
unsigned char GetClientAgentRootDir(wchar_t*, DWORD) { return 0; }
unsigned char GetClientAgentTempDir(wchar_t*, DWORD) { return 0; }
unsigned char ReadProxySettings(void*) { return 0; }
