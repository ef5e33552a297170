// Binding to the network download library wirenet.dll in the program folder:
// loaded for one download job, its three entry points looked up by name, its
// work folder set before the first download, freed when the job ends.
#pragma once

#include <windows.h>

#include "platform/scoped_types.h"
#include "vexamisc.h"
#include "wirenet.h"

struct DownloadLibrary {
  ScopedLibrary module;  // freed when the job's DownloadLibrary goes
  CleanDownTempFn pfnCleanDownTemp = nullptr;
  SetupdatepathFn pfnSetupdatepath = nullptr;
  CVDownloadFileExFn pfnCVDownloadFileEx = nullptr;
};

// Creates programFolder + "temp" (a failure is only logged) and
// programFolder + "temp\download" (800), loads programFolder + "wirenet.dll"
// (523), looks up the three entry points (524; the library is freed again)
// and hands the work folder to Setupdatepath. programFolder ends in a
// backslash. The lines are logged under logFunction.
BOOL LoadDownloadLibrary(const char* logFunction, const wchar_t* programFolder,
                         DownloadLibrary* library, DWORD* errorCode);

// One CVDownloadFileEx call without proxy: null server and credentials, port 0.
DWORD DownloadWithoutProxy(const DownloadLibrary& library, const wchar_t* url,
                           const wchar_t* localPath);

// With the record's server, port and credentials when enabled is 1,
// otherwise exactly as DownloadWithoutProxy.
DWORD DownloadWithProxySettings(const DownloadLibrary& library, const wchar_t* url,
                                const wchar_t* localPath, const ProxySettings& proxy);

// Clean-up after a finished job: when the program folder's temp\download
// exists, loads the library once more, hands it the folder and, with
// cleanTemp, lets it discard what it keeps there. A missing library or entry
// point is skipped without a word.
void ReleaseDownloadWorkFolder(bool cleanTemp);
