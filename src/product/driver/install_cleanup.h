// What the install driver removes from the program folder when it ends.
#pragma once

#include <windows.h>

// After a build fetched from the server (downloaded set), deletes the
// program folder's "clean.exe". The build and its manifest stay for the
// next run. buildName may be null.
void CleanUp(const wchar_t* buildName, BYTE downloaded);
