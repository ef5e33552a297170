// vexacheck: runs one of the program's file checks on a file, for the
// checksum benchmark (scripts/bench.sh).
//   vexacheck package FILE LENGTH CRC32 MD5TEXT [SHA256TEXT]   CheckFileConsistency
//   vexacheck build FILE LENGTH MD5TEXT [SHA256TEXT]           VerifyBuildConsistency
//   vexacheck gate FILE                                        the signature gate before a start
// A SHA-256 text given makes the record carry it, as a manifest's sha256 does.
// Exits with 0 when the file passes, else with the check's error code (1 for
// the build check, which has none, and for a file the gate refuses); 2 for a
// bad command line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "integrity/file_consistency.h"
#include "integrity/sha256_text.h"
#include "process/trust/signature_gate.h"

namespace {

// The record's SHA-256 from the optional last argument; false when it is
// given and is no digest.
bool TakeSha256(int argc, wchar_t** argv, int withoutSha256, ManifestSha256* sha256) {
  *sha256 = {};
  if (argc == withoutSha256) return true;
  sha256->expectation = Sha256Expectation::kDigest;
  return ParseSha256Text(argv[argc - 1], sha256->digest);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"gate") == 0) {
    HeldFile held;
    return HoldAndAuthenticate(argv[2], &held, nullptr) ? 0 : 1;
  }
  bool package = (argc == 6 || argc == 7) && std::wcscmp(argv[1], L"package") == 0;
  bool build = (argc == 5 || argc == 6) && std::wcscmp(argv[1], L"build") == 0;
  const wchar_t* md5 = package ? argv[5] : build ? argv[4] : L"";
  ManifestSha256 sha256 = {};
  if ((!package && !build) || std::wcslen(md5) != kMd5TextLength ||
      !TakeSha256(argc, argv, package ? 6 : 5, &sha256)) {
    std::fputs(
        "usage: vexacheck package FILE LENGTH CRC32 MD5TEXT [SHA256TEXT]\n"
        "       vexacheck build FILE LENGTH MD5TEXT [SHA256TEXT]\n"
        "       vexacheck gate FILE\n",
        stderr);
    return 2;
  }
  DWORD length = std::wcstoul(argv[3], nullptr, 10);
  if (package) {
    PackageFileInfo info = {};
    info.fileLength = length;
    info.crc32 = std::wcstoul(argv[4], nullptr, 10);
    std::snprintf(info.md5Text, sizeof info.md5Text, "%ls", md5);
    info.sha256 = sha256;
    DWORD error = 0;
    return CheckFileConsistency(argv[2], &info, &error) ? 0 : static_cast<int>(error);
  }
  BuildFileInfo info = {};
  info.fileLength = length;
  std::snprintf(info.md5Text, sizeof info.md5Text, "%ls", md5);
  info.sha256 = sha256;
  return VerifyBuildConsistency(argv[2], &info) ? 0 : 1;
}
