// Which of the client agent's download sources a protection product
// download URL belongs to (agent data store item 40).
#pragma once

#include <windows.h>

// Sets *source to the code of the first source field that url contains
// (1, 2, 4 or 3); leaves it as the caller set it when none does. Always true.
bool GetAVDownloadSrc(const wchar_t* url, DWORD* source);
