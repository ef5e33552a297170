// GetOSVersionCode: the Windows edition as the code the suite reports.
#include <cstring>

#include "platform/os_info_source.h"
#include "platform/os_version.h"

namespace {

// Facts that GetOSVersionCode takes from the version record, the native system information,
// Is64BitOS and SM_SERVERR2, handed to the helpers that pick a code.
struct OsFacts {
  DWORD major;
  DWORD minor;
  DWORD build;
  WORD suite;
  bool ws;            // product type workstation
  bool server;        // product type domain controller or server
  bool x64;           // Is64BitOS
  WORD architecture;  // native processor architecture
  bool r2;            // SM_SERVERR2
};

bool Is(const OsFacts& os, DWORD major, DWORD minor) {
  return os.major == major && os.minor == minor;
}

// Only major version 4 on the 9x platform has codes; any other minor version gives 0.
DWORD CodeFor9x(const OSVERSIONINFOEXW& info) {
  if (info.dwMajorVersion != 4) return 0;
  switch (info.dwMinorVersion) {
    case 0:
      return 50023;  // 95
    case 10:
      return 50024;  // 98
    case 90:
      return 50025;  // Me
    default:
      return 0;
  }
}

// R2 is tested before the architecture, so an R2 machine never gets the XP x64 code.
DWORD CodeFor2003Workstation(const OsFacts& os) {
  if (os.r2) return 50012;
  if (os.architecture == PROCESSOR_ARCHITECTURE_AMD64) return 50013;  // XP x64
  return 50014;
}

// IA64 servers without a datacenter or enterprise suite bit fall back to the workstation choice,
// while AMD64 and 32-bit servers have their own default codes.
DWORD CodeFor52(const OsFacts& os) {
  if (!os.server) return CodeFor2003Workstation(os);
  const bool datacenter = (os.suite & VER_SUITE_DATACENTER) != 0;
  const bool enterprise = (os.suite & VER_SUITE_ENTERPRISE) != 0;
  if (os.architecture == PROCESSOR_ARCHITECTURE_IA64) {
    if (datacenter) return 50003;
    if (enterprise) return 50004;
    return CodeFor2003Workstation(os);
  }
  if (os.architecture == PROCESSOR_ARCHITECTURE_AMD64) {
    if (datacenter) return 50005;
    if (enterprise) return 50006;
    return 50007;
  }
  if (datacenter) return 50008;
  if (enterprise) return 50009;
  if (os.suite & VER_SUITE_BLADE) return 50010;
  return 50011;
}

// *decided ends up false only for a 32-bit machine that is not a workstation, which lets CodeForNT
// go on to the older tests. Example: a 64-bit workstation at build 22631 gives 50049 and at 19045
// gives 50042; a 64-bit server at 20348 gives 50047.
DWORD CodeFor10(const OsFacts& os, bool* decided) {
  *decided = true;
  if (os.ws) {
    if (!os.x64) return os.build < 22000 ? 50041 : 50048;
    return os.build < 22000 ? 50042 : 50049;
  }
  if (os.x64) {
    if (os.build >= 26100) return 50050;
    if (os.build >= 20285) return 50047;
    if (os.build >= 17623) return 50046;
    return 50043;
  }
  *decided = false;
  return 0;
}

// Versions 10 and 8.1 are recognised by RtlVerifyVersionInfo and the older ones by the record's
// own numbers. The tests run newest first, so a selector test that fails or answers no falls
// through to the pairs below.
DWORD CodeForNT(const OsFacts& os) {
  bool exactly = false;
  if (IsOSVersionExactly(OS_SELECT_10, &exactly) && exactly) {
    bool decided = false;
    DWORD code = CodeFor10(os, &decided);
    if (decided) return code;
  }
  exactly = false;
  if (IsOSVersionExactly(OS_SELECT_8_1, &exactly) && exactly) {
    if (os.ws) return os.x64 ? 50039 : 50038;
    // A 32-bit 8.1 server matches neither line, so the search goes on with the 6.2 test.
    if (os.x64) return 50040;
  }
  if (Is(os, 6, 2)) {
    if (!os.ws) return os.x64 ? 50037 : 50036;
    return os.x64 ? 50035 : 50034;
  }
  if (Is(os, 6, 1)) {
    if (!os.ws) return os.x64 ? 50031 : 50030;
    return os.x64 ? 50033 : 50032;
  }
  if (Is(os, 6, 0)) {
    if (!os.ws) return os.x64 ? 50029 : 50002;
    return os.x64 ? 50026 : 50001;
  }
  if (Is(os, 5, 2)) return CodeFor52(os);
  if (Is(os, 5, 1)) {
    if (os.ws && os.architecture == PROCESSOR_ARCHITECTURE_AMD64) return 50013;
    if (os.suite & VER_SUITE_PERSONAL) return 50015;
    return 50016;
  }
  if (Is(os, 5, 0)) {
    if (os.ws) return 50019;
    if (os.suite & VER_SUITE_DATACENTER) return 50017;
    if (os.suite & VER_SUITE_ENTERPRISE) return 50018;
    return 50028;
  }
  if (Is(os, 4, 0)) {
    if (os.ws) return 50020;
    if (os.suite & VER_SUITE_ENTERPRISE) return 50021;
    return 50022;
  }
  // Any other pair gives 0, and so does a 10.0 record on a 32-bit server, which no branch above
  // decides.
  if (Is(os, 3, 51)) return 50027;
  return 0;
}

}  // namespace

DWORD GetOSVersionCode() {
  OSVERSIONINFOEXW info;
  if (!GetOSVersionInfo(&info)) return 0;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return CodeFor9x(info);
  if (info.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;

  const OsInfoSource& source = CurrentOsInfoSource();
  SYSTEM_INFO system;
  std::memset(&system, 0, sizeof(system));
  GetNativeSystemInfoFn pfnGetNativeSystemInfo = source.findGetNativeSystemInfo();
  // Left zeroed when GetNativeSystemInfo is missing, so os.architecture is then 0.
  if (pfnGetNativeSystemInfo != nullptr) pfnGetNativeSystemInfo(&system);

  OsFacts os;
  os.major = info.dwMajorVersion;
  os.minor = info.dwMinorVersion;
  os.build = info.dwBuildNumber;
  os.suite = info.wSuiteMask;
  os.ws = info.wProductType == VER_NT_WORKSTATION;
  os.server = info.wProductType == VER_NT_DOMAIN_CONTROLLER || info.wProductType == VER_NT_SERVER;
  // Is64BitOS queries the native system information again instead of reading system.
  os.x64 = Is64BitOS();
  os.architecture = system.wProcessorArchitecture;
  os.r2 = source.getSystemMetrics(SM_SERVERR2) != 0;
  return CodeForNT(os);
}
