// The folder the protection product is installed into: beside the program
// folder, named by the resource module (string 3002, "Corvane" by default).
#pragma once

#include <windows.h>

// Finds (and when missing creates, granting Everyone read and execute on
// NTFS) the installation folder for the program's own folder; folder holds
// MAX_PATH characters and receives the long form with a trailing backslash.
// A folder that exists must pass SecureProductFolder (a trusted owner; an
// entry letting Everyone, Users or Authenticated Users change it is cut to
// read and execute): a refused one fails the call.
bool GetAlternatePath(wchar_t* folder);

// The same for a given program folder (its vexres.dll names the folder).
bool GetAlternatePathForProgramFolder(const wchar_t* programFolder, wchar_t* folder);
