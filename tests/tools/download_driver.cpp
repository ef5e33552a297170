// vexadl: lets scenario tests run the program's download routines from a
// program folder, with the diagnostic log set up as the program does.
//   vexadl [--free-bytes N] build2 URL1 URL2 CLIENTAGENT ALREADYDOWNLOADED
//   vexadl [--free-bytes N] build URL1 URL2 CLIENTAGENT
//   vexadl file URL1 URL2 LOCALPATH
//   vexadl inet URL LOCALPATH
//   vexadl [--free-bytes N] agent URL1 URL2 INSTALLID
// "-" stands for a null argument. --free-bytes makes every drive report N
// free bytes. Prints "result", "error" and, for the build downloads, "name"
// and "url" lines, for the client-agent upgrade a "stopped" line (UTF-8),
// and exits with 0; 2 is a usage error.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "agent/upgrade/agent_download_install.h"
#include "download/build_download.h"
#include "download/file_download.h"
#include "integrity/disk_space.h"
#include "run/log/log_startup.h"

namespace {

ULONGLONG g_freeBytes = 0;

BOOL WINAPI FakeGetDiskFreeSpaceExA(LPCSTR, PULARGE_INTEGER callerFree, PULARGE_INTEGER total,
                                    PULARGE_INTEGER totalFree) {
  callerFree->QuadPart = g_freeBytes;
  total->QuadPart = g_freeBytes;
  totalFree->QuadPart = g_freeBytes;
  return TRUE;
}

GetDiskFreeSpaceExAFn FindFakeGetDiskFreeSpaceExA() { return FakeGetDiskFreeSpaceExA; }

const DiskSpaceSource kFakeSource = {FindFakeGetDiskFreeSpaceExA, ::GetDiskFreeSpaceA};

const wchar_t* OrNull(const wchar_t* argument) {
  return std::wcscmp(argument, L"-") == 0 ? nullptr : argument;
}

void PrintLine(const char* key, const wchar_t* value) {
  std::string text;
  int size = ::WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
  if (size > 1) {
    text.resize(static_cast<size_t>(size - 1));
    ::WideCharToMultiByte(CP_UTF8, 0, value, -1, &text[0], size, nullptr, nullptr);
  }
  std::printf("%s %s\n", key, text.c_str());
}

int Usage() {
  std::fputs(
      "usage: vexadl [--free-bytes N] build2 URL1 URL2 CLIENTAGENT ALREADYDOWNLOADED\n"
      "       vexadl [--free-bytes N] build URL1 URL2 CLIENTAGENT\n"
      "       vexadl file URL1 URL2 LOCALPATH\n"
      "       vexadl inet URL LOCALPATH\n"
      "       vexadl [--free-bytes N] agent URL1 URL2 INSTALLID\n",
      stderr);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int next = 1;
  bool fakeFreeSpace = argc > 2 && std::wcscmp(argv[1], L"--free-bytes") == 0;
  if (fakeFreeSpace) {
    g_freeBytes = std::wcstoull(argv[2], nullptr, 10);
    next = 3;
  }
  ScopedDiskSpaceSourceForTest freeSpace(fakeFreeSpace ? &kFakeSource : nullptr);
  if (next >= argc) return Usage();
  const wchar_t* command = argv[next];
  wchar_t** args = argv + next + 1;
  int count = argc - next - 1;

  InitializeLogging();
  DWORD errorCode = 0;
  BOOL result = FALSE;
  wchar_t name[MAX_PATH] = {};
  wchar_t url[MAX_PATH] = {};
  bool build = false;
  BYTE agentStopped = 0;
  bool agent = false;
  if (std::wcscmp(command, L"build2") == 0 && count == 4) {
    result =
        DownloadCVBuild2(OrNull(args[0]), OrNull(args[1]), name, std::wcstoul(args[2], nullptr, 10),
                         &errorCode, url, std::wcstoul(args[3], nullptr, 10));
    build = true;
  } else if (std::wcscmp(command, L"build") == 0 && count == 3) {
    result = DownloadCVBuild(OrNull(args[0]), OrNull(args[1]), name,
                             std::wcstoul(args[2], nullptr, 10), &errorCode);
    build = true;
  } else if (std::wcscmp(command, L"file") == 0 && count == 3) {
    result = DownloadFile(OrNull(args[0]), OrNull(args[1]), OrNull(args[2]), &errorCode);
  } else if (std::wcscmp(command, L"agent") == 0 && count == 3) {
    result = DownloadAndInstallCA(OrNull(args[0]), OrNull(args[1]), &agentStopped, &errorCode,
                                  static_cast<int>(std::wcstol(args[2], nullptr, 10)));
    agent = true;
  } else if (std::wcscmp(command, L"inet") == 0 && count == 2) {
    result = INET_DownloadFile2(OrNull(args[0]), OrNull(args[1]), &errorCode);
  } else {
    return Usage();
  }
  std::printf("result %d\nerror %lu\n", result ? 1 : 0, static_cast<unsigned long>(errorCode));
  if (build) {
    PrintLine("name", name);
    PrintLine("url", url);
  }
  if (agent) std::printf("stopped %d\n", agentStopped);
  return 0;
}
