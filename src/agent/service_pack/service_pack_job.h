// The client agent's service pack: a manifest named by the job, the
// executable it names, verified and started.
#pragma once

#include <windows.h>

// The service-pack steps of InstallVEXASP (logged under its name) for the
// manifest manifestName ("capatch.ini" or "caspatch.ini"), ending with its
// exit line. errorCode receives the failure's code and is left alone on
// success.
bool RunServicePackJob(const wchar_t* url1, const wchar_t* url2, const wchar_t* manifestName,
                       DWORD* errorCode);
