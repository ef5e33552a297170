// The relay client's upgrade (install ID 4).
#pragma once

#include <windows.h>

#include <cstddef>

// Downloads the relay client build from url1 (or url2) into the program
// folder and starts its setup silently, without waiting for it, once the
// setup has passed the signature gate; it is held from the gate until it has
// started. A setup the gate refuses is deleted like a build that fails its
// check. Reports through its result and the log only: errorCode (may be
// null) receives the build download's code once the download ran (101 on
// success), and is left alone by every other step.
bool UpgradeRpClient(const wchar_t* url1, const wchar_t* url2, DWORD* errorCode);

// Install ID 4 of InstallVEXASP: UpgradeRpClient, then InstallVEXASP's exit
// line.
bool RunRelayUpgradeJob(const wchar_t* url1, const wchar_t* url2, DWORD* errorCode);

// The relay setup's command line: "\"<setupPath>\" /silent" when the path
// holds a blank, else "<setupPath> /silent". False (command empty) when it
// does not fit size characters with the terminator.
bool BuildRelaySetupCommand(const wchar_t* setupPath, wchar_t* command, size_t size);
