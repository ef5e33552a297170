// vexacheck: runs one of the program's file checks on a file, for the
// checksum benchmark (scripts/bench.sh).
//   vexacheck package FILE LENGTH CRC32 MD5TEXT   CheckFileConsistency
//   vexacheck build FILE LENGTH MD5TEXT           VerifyBuildConsistency
// Exits with 0 when the file passes, else with the check's error code (1 for
// the build check, which has none); 2 for a bad command line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "integrity/file_consistency.h"

int wmain(int argc, wchar_t** argv) {
  bool package = argc == 6 && std::wcscmp(argv[1], L"package") == 0;
  bool build = argc == 5 && std::wcscmp(argv[1], L"build") == 0;
  const wchar_t* md5 = argv[argc - 1];
  if ((!package && !build) || std::wcslen(md5) != kMd5TextLength) {
    std::fputs(
        "usage: vexacheck package FILE LENGTH CRC32 MD5TEXT\n"
        "       vexacheck build FILE LENGTH MD5TEXT\n",
        stderr);
    return 2;
  }
  DWORD length = std::wcstoul(argv[3], nullptr, 10);
  if (package) {
    PackageFileInfo info = {};
    info.fileLength = length;
    info.crc32 = std::wcstoul(argv[4], nullptr, 10);
    std::snprintf(info.md5Text, sizeof info.md5Text, "%ls", md5);
    DWORD error = 0;
    return CheckFileConsistency(argv[2], &info, &error) ? 0 : static_cast<int>(error);
  }
  BuildFileInfo info = {};
  info.fileLength = length;
  std::snprintf(info.md5Text, sizeof info.md5Text, "%ls", md5);
  return VerifyBuildConsistency(argv[2], &info) ? 0 : 1;
}
