// The downloads and launches of the relay-client upgrade and of the minor
// upgrade. Production uses the real ones; a unit test, which has no server
// and must not run a real pack, puts a recording stand-in in their place.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

struct RelayMinorCalls {
  using DownloadFileFn = BOOL (*)(const wchar_t* firstUrl, const wchar_t* secondUrl,
                                  const wchar_t* localPath, DWORD* errorCode);
  using DownloadBuildFn = BOOL (*)(const wchar_t* firstUrl, const wchar_t* secondUrl,
                                   wchar_t* buildFileName, BOOL clientAgent, DWORD* errorCode);
  using ExecFileFn = BOOL (*)(LPCWSTR path, WORD showWindow, DWORD wait, DWORD timeout,
                              LPCWSTR parameters);
  using ShellExecFileFn = BOOL (*)(LPCWSTR file, LPCWSTR verb, LPCWSTR parameters, DWORD wait,
                                   BOOL show, LPCWSTR folder, DWORD* exitCode);

  // DownloadFile: one file from a first URL and then a second (may be null).
  DownloadFileFn downloadFile;
  // DownloadCVBuild: the relay build, kept in the program folder.
  DownloadBuildFn downloadBuild;
  // The agent-management ExecFile.
  ExecFileFn execFile;
  // PsShellExecFile.
  ShellExecFileFn shellExecFile;
};

// The calls in force.
const RelayMinorCalls& CurrentRelayMinorCalls();

// The real calls, for a test that replaces some entries only.
const RelayMinorCalls& RealRelayMinorCalls();

// Test only: replaces the calls for the object's life. The record must
// outlive the object.
class ScopedRelayMinorCallsForTest : ScopedOverride<const RelayMinorCalls*> {
 public:
  explicit ScopedRelayMinorCallsForTest(const RelayMinorCalls* calls);
};
