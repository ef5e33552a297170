/*
 * Drives the operating-system queries through a fake OsInfoSource whose functions all read one
 * global FakeMachine, so each test describes a machine by filling g_machine and then calls the
 * public queries. The fixture routes every query to the fakes, and FeedNT or Feed9x clear the
 * whole machine first so that settings from an earlier case do not leak into the next. The fakes
 * copy the system rules the code depends on. RtlGetVersion and RtlVerifyVersionInfo exist only
 * when hasNtdllFunctions is set, GetVersionExW may report a compatibility version, and a missing
 * GetNativeSystemInfo is a null pointer. The last two tests use the real system, once as a
 * reference for VerSetConditionMask and once as a source whose answers must agree with each other.
 */
#include "platform/os_version.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/os_info_source.h"

namespace {

// These are failure codes the fakes return as LONG status values. RevisionMismatch is the verify
// fake's ordinary "no match" answer, while InvalidParameter means the test could not be made at
// all. The selector tests depend on the queries treating the two differently.
constexpr LONG kStatusRevisionMismatch = static_cast<LONG>(0xC0000059);
constexpr LONG kStatusInvalidParameter = static_cast<LONG>(0xC000000D);

// The machine the fake source describes.
struct FakeMachine {
  OSVERSIONINFOEXW record;  // what RtlGetVersion reports
  DWORD compatMajor;        // non-zero: GetVersionExW reports this version instead
  DWORD compatMinor;
  bool hasNtdllFunctions;  // RtlGetVersion and RtlVerifyVersionInfo exist
  // Non-zero makes FakeRtlGetVersion fail with this status and write nothing, which forces the
  // caller onto GetVersionExW.
  LONG rtlGetVersionStatus;
  LONG verifyStatusOverride;   // non-zero: RtlVerifyVersionInfo answers this
  bool acceptsExtendedRecord;  // GetVersionExW takes the 284-byte record
  // Makes FakeGetVersionEx fail for every record size. Together with rtlGetVersionStatus, this
  // leaves no way to read the version.
  bool getVersionExFails;
  // False makes FindFakeGetNativeSystemInfo return null, as on a system that lacks the function.
  bool hasNativeSystemInfo;
  WORD architecture;
  // The value FakeGetSystemMetrics gives for SM_SERVERR2; every other index yields 0.
  int serverR2;
};

// This is global because the fakes are plain function pointers with no context argument. Every
// fake reads it at call time, so a test may change a field between two queries without installing
// the source again.
FakeMachine g_machine;

// Copies as many bytes as the caller's dwOSVersionInfoSize names, so a caller passing the short
// record receives only the short part.
LONG WINAPI FakeRtlGetVersion(OSVERSIONINFOW* info) {
  if (g_machine.rtlGetVersionStatus != 0) return g_machine.rtlGetVersionStatus;
  std::memcpy(info, &g_machine.record, info->dwOSVersionInfoSize);
  return 0;
}

// Answers like RtlVerifyVersionInfo for major and minor: the condition of
// each field sits in three bits of the mask (minor at bit 0, major at bit 3);
// "greater or equal" on both compares major, then minor.
LONG WINAPI FakeRtlVerifyVersionInfo(OSVERSIONINFOEXW* wanted, ULONG typeMask,
                                     ULONGLONG conditionMask) {
  // An override answers every call regardless of its arguments, which lets a test make the
  // verification itself fail.
  if (g_machine.verifyStatusOverride != 0) return g_machine.verifyStatusOverride;
  // Example: "greater or equal" (3) on both fields gives the mask 3 | 3 << 3 = 0x1B, so both
  // extracted conditions are 3 and nothing is set above bit 5.
  const BYTE minorCondition = conditionMask & 7;
  const BYTE majorCondition = (conditionMask >> 3) & 7;
  // Only the one form of call this fake understands is accepted: major and minor both named, the
  // same condition on each, and no condition for any other field. Anything else is an invalid
  // parameter.
  if (typeMask != (VER_MAJORVERSION | VER_MINORVERSION) || majorCondition != minorCondition ||
      (conditionMask >> 6) != 0) {
    return kStatusInvalidParameter;
  }
  const DWORD major = g_machine.record.dwMajorVersion;
  const DWORD minor = g_machine.record.dwMinorVersion;
  bool match;
  // Equal needs both numbers to match. Greater-or-equal compares major first, so a 10.0 machine
  // passes a 6.3 request because 10 > 6, even though 0 < 3.
  if (majorCondition == VER_EQUAL) {
    match = major == wanted->dwMajorVersion && minor == wanted->dwMinorVersion;
  } else if (majorCondition == VER_GREATER_EQUAL) {
    match = major > wanted->dwMajorVersion ||
            (major == wanted->dwMajorVersion && minor >= wanted->dwMinorVersion);
  } else {
    return kStatusInvalidParameter;
  }
  return match ? 0 : kStatusRevisionMismatch;
}

void WINAPI FakeGetNativeSystemInfo(SYSTEM_INFO* info) {
  info->wProcessorArchitecture = g_machine.architecture;
}

BOOL WINAPI FakeGetVersionEx(OSVERSIONINFOW* info) {
  // Follows the size rule of GetVersionExW: the short record is always taken, the extended one
  // only when acceptsExtendedRecord is set, and any other size fails.
  const DWORD size = info->dwOSVersionInfoSize;
  if (g_machine.getVersionExFails ||
      (size != sizeof(OSVERSIONINFOW) &&
       !(size == sizeof(OSVERSIONINFOEXW) && g_machine.acceptsExtendedRecord))) {
    return FALSE;
  }
  // The copy includes the record's own size field, so the caller's size has to be written back
  // afterwards.
  std::memcpy(info, &g_machine.record, size);
  info->dwOSVersionInfoSize = size;
  // A compatibility version replaces only major and minor. Build, product type and suite still
  // come from the record, and the fallback test depends on that.
  if (g_machine.compatMajor != 0) {
    info->dwMajorVersion = g_machine.compatMajor;
    info->dwMinorVersion = g_machine.compatMinor;
  }
  return TRUE;
}

int WINAPI FakeGetSystemMetrics(int index) { return index == SM_SERVERR2 ? g_machine.serverR2 : 0; }

// Returning null models a system that does not export the function. FeedNT sets the flag only for
// major version 5 and above, so NT 3.x and 4.0 machines have neither ntdll function.
RtlGetVersionFn FindFakeRtlGetVersion() {
  return g_machine.hasNtdllFunctions ? FakeRtlGetVersion : nullptr;
}
RtlVerifyVersionInfoFn FindFakeRtlVerifyVersionInfo() {
  return g_machine.hasNtdllFunctions ? FakeRtlVerifyVersionInfo : nullptr;
}
GetNativeSystemInfoFn FindFakeGetNativeSystemInfo() {
  return g_machine.hasNativeSystemInfo ? FakeGetNativeSystemInfo : nullptr;
}

// Holds finder functions for the optional entry points and direct pointers for GetVersionExW and
// GetSystemMetrics, which every fake machine has.
const OsInfoSource kFakeSource = {FindFakeRtlGetVersion, FindFakeRtlVerifyVersionInfo,
                                  FindFakeGetNativeSystemInfo, FakeGetVersionEx,
                                  FakeGetSystemMetrics};

// Short names that keep the edition table readable.
constexpr WORD kX86 = PROCESSOR_ARCHITECTURE_INTEL;
constexpr WORD kAmd64 = PROCESSOR_ARCHITECTURE_AMD64;
constexpr WORD kIa64 = PROCESSOR_ARCHITECTURE_IA64;
constexpr BYTE kWs = VER_NT_WORKSTATION;
constexpr BYTE kDc = VER_NT_DOMAIN_CONTROLLER;
constexpr BYTE kSrv = VER_NT_SERVER;

// Fixture for the fake-machine tests. Each case must call FeedNT or Feed9x before querying,
// because g_machine otherwise keeps whatever the previous case left in it.
class OsVersionTest : public ::testing::Test {
 protected:
  // Built with kFakeSource before each test body runs, so every query made in the fixture reaches
  // the fakes.
  ScopedOsInfoSourceForTest source_{&kFakeSource};

  // An NT-family machine with every function present.
  static void FeedNT(DWORD major, DWORD minor, DWORD build, BYTE productType, WORD suite,
                     WORD architecture, int serverR2 = 0) {
    // Clearing the whole struct first zeroes every failure switch and the compatibility version,
    // so only what the caller sets afterwards differs from a working machine.
    std::memset(&g_machine, 0, sizeof(g_machine));
    g_machine.record.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    g_machine.record.dwMajorVersion = major;
    g_machine.record.dwMinorVersion = minor;
    g_machine.record.dwBuildNumber = build;
    g_machine.record.dwPlatformId = VER_PLATFORM_WIN32_NT;
    g_machine.record.wProductType = productType;
    g_machine.record.wSuiteMask = suite;
    // Below version 5 the machine has neither ntdll function nor GetNativeSystemInfo, so the code
    // under test must fall back to GetVersionExW.
    g_machine.hasNtdllFunctions = major >= 5;
    g_machine.acceptsExtendedRecord = true;
    g_machine.hasNativeSystemInfo = major >= 5;
    g_machine.architecture = architecture;
    g_machine.serverR2 = serverR2;
  }

  // A 9x machine: no ntdll functions, no native system information and only
  // the short version record.
  static void Feed9x(DWORD minor) {
    // After the clear, acceptsExtendedRecord is false, so GetVersionExW answers only a caller that
    // passes the short record size.
    std::memset(&g_machine, 0, sizeof(g_machine));
    g_machine.record.dwMajorVersion = 4;
    g_machine.record.dwMinorVersion = minor;
    g_machine.record.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  }
};

// One row of the edition table. platform is the dwPlatformId (0, 1 or 2 for Win32s, 9x and NT),
// and code is the value GetOSVersionCode must return, with 0 meaning a machine it does not
// recognise.
struct EditionCase {
  const char* name;
  DWORD platform;
  DWORD major;
  DWORD minor;
  DWORD build;
  BYTE productType;
  WORD suite;
  WORD architecture;
  int serverR2;
  DWORD code;
};

// Neighbouring rows differ in one input at a time (architecture, product type, suite, SM_SERVERR2
// or build), so each row pins one branch. Build pairs such as 17622 and 17623, or 21999 and 22000,
// sit on either side of a threshold. Rows with code 0 are combinations that must stay
// unrecognised.
const EditionCase kEditions[] = {
    {"95", 1, 4, 0, 0, 0, 0, kX86, 0, 50023},
    {"98", 1, 4, 10, 0, 0, 0, kX86, 0, 50024},
    {"Me", 1, 4, 90, 0, 0, 0, kX86, 0, 50025},
    {"9x unknown minor", 1, 4, 3, 0, 0, 0, kX86, 0, 0},
    {"NT 3.51", 2, 3, 51, 1057, kWs, 0, kX86, 0, 50027},
    {"NT 4.0 workstation", 2, 4, 0, 1381, kWs, 0, kX86, 0, 50020},
    {"NT 4.0 server", 2, 4, 0, 1381, kSrv, 0, kX86, 0, 50022},
    {"NT 4.0 enterprise", 2, 4, 0, 1381, kSrv, VER_SUITE_ENTERPRISE, kX86, 0, 50021},
    {"NT 4.0 domain controller", 2, 4, 0, 1381, kDc, 0, kX86, 0, 50022},
    {"2000 professional", 2, 5, 0, 2195, kWs, 0, kX86, 0, 50019},
    {"2000 server", 2, 5, 0, 2195, kSrv, 0, kX86, 0, 50028},
    {"2000 advanced server", 2, 5, 0, 2195, kSrv, VER_SUITE_ENTERPRISE, kX86, 0, 50018},
    {"2000 datacenter", 2, 5, 0, 2195, kDc, VER_SUITE_DATACENTER | VER_SUITE_ENTERPRISE, kX86, 0,
     50017},
    {"XP home", 2, 5, 1, 2600, kWs, VER_SUITE_PERSONAL, kX86, 0, 50015},
    {"XP professional", 2, 5, 1, 2600, kWs, 0, kX86, 0, 50016},
    {"XP 5.1 workstation on AMD64", 2, 5, 1, 2600, kWs, 0, kAmd64, 0, 50013},
    {"XP professional x64", 2, 5, 2, 3790, kWs, 0, kAmd64, 0, 50013},
    {"5.2 workstation R2", 2, 5, 2, 3790, kWs, 0, kX86, 1, 50012},
    {"5.2 workstation x86", 2, 5, 2, 3790, kWs, 0, kX86, 0, 50014},
    {"2003 IA64 datacenter", 2, 5, 2, 3790, kSrv, VER_SUITE_DATACENTER, kIa64, 0, 50003},
    {"2003 IA64 enterprise", 2, 5, 2, 3790, kSrv, VER_SUITE_ENTERPRISE, kIa64, 0, 50004},
    {"2003 IA64 plain R2", 2, 5, 2, 3790, kSrv, 0, kIa64, 1, 50012},
    {"2003 IA64 plain", 2, 5, 2, 3790, kSrv, 0, kIa64, 0, 50014},
    {"2003 AMD64 datacenter", 2, 5, 2, 3790, kDc, VER_SUITE_DATACENTER, kAmd64, 0, 50005},
    {"2003 AMD64 enterprise", 2, 5, 2, 3790, kSrv, VER_SUITE_ENTERPRISE, kAmd64, 0, 50006},
    {"2003 AMD64 plain", 2, 5, 2, 3790, kSrv, 0, kAmd64, 1, 50007},
    {"2003 datacenter", 2, 5, 2, 3790, kSrv, VER_SUITE_DATACENTER, kX86, 0, 50008},
    {"2003 enterprise", 2, 5, 2, 3790, kSrv, VER_SUITE_ENTERPRISE, kX86, 0, 50009},
    {"2003 web (blade)", 2, 5, 2, 3790, kSrv, VER_SUITE_BLADE, kX86, 0, 50010},
    {"2003 standard", 2, 5, 2, 3790, kSrv, 0, kX86, 1, 50011},
    {"Vista x86", 2, 6, 0, 6002, kWs, 0, kX86, 0, 50001},
    {"Vista x64", 2, 6, 0, 6002, kWs, 0, kAmd64, 0, 50026},
    {"2008 x86", 2, 6, 0, 6002, kSrv, 0, kX86, 0, 50002},
    {"2008 x64", 2, 6, 0, 6002, kDc, 0, kAmd64, 0, 50029},
    {"2008 IA64", 2, 6, 0, 6002, kSrv, 0, kIa64, 0, 50029},
    {"2008 R2 x86 (6.1 server)", 2, 6, 1, 7601, kSrv, 0, kX86, 0, 50030},
    {"2008 R2", 2, 6, 1, 7601, kSrv, 0, kAmd64, 0, 50031},
    {"7 x86", 2, 6, 1, 7601, kWs, 0, kX86, 0, 50032},
    {"7 x64", 2, 6, 1, 7601, kWs, 0, kAmd64, 0, 50033},
    {"2012 x86 (6.2 server)", 2, 6, 2, 9200, kSrv, 0, kX86, 0, 50036},
    {"2012", 2, 6, 2, 9200, kSrv, 0, kAmd64, 0, 50037},
    {"8 x86", 2, 6, 2, 9200, kWs, 0, kX86, 0, 50034},
    {"8 x64", 2, 6, 2, 9200, kWs, 0, kAmd64, 0, 50035},
    {"8.1 x86", 2, 6, 3, 9600, kWs, 0, kX86, 0, 50038},
    {"8.1 x64", 2, 6, 3, 9600, kWs, 0, kAmd64, 0, 50039},
    {"2012 R2", 2, 6, 3, 9600, kSrv, 0, kAmd64, 0, 50040},
    {"6.3 server x86", 2, 6, 3, 9600, kSrv, 0, kX86, 0, 0},
    {"10 x86", 2, 10, 0, 19045, kWs, 0, kX86, 0, 50041},
    {"11 x86 build 22000", 2, 10, 0, 22000, kWs, 0, kX86, 0, 50048},
    {"10 x64 build 21999", 2, 10, 0, 21999, kWs, 0, kAmd64, 0, 50042},
    {"11 x64 build 22000", 2, 10, 0, 22000, kWs, 0, kAmd64, 0, 50049},
    {"2016 build 14393", 2, 10, 0, 14393, kSrv, 0, kAmd64, 0, 50043},
    {"server build 17622", 2, 10, 0, 17622, kSrv, 0, kAmd64, 0, 50043},
    {"2019 build 17623", 2, 10, 0, 17623, kSrv, 0, kAmd64, 0, 50046},
    {"server build 20284", 2, 10, 0, 20284, kDc, 0, kAmd64, 0, 50046},
    {"2022 build 20285", 2, 10, 0, 20285, kSrv, 0, kAmd64, 0, 50047},
    {"server build 26099", 2, 10, 0, 26099, kSrv, 0, kAmd64, 0, 50047},
    {"2025 build 26100", 2, 10, 0, 26100, kSrv, 0, kAmd64, 0, 50050},
    {"10.0 server x86", 2, 10, 0, 19045, kSrv, 0, kX86, 0, 0},
    {"unknown NT 5.3", 2, 5, 3, 0, kWs, 0, kX86, 0, 0},
    {"unknown NT 11.0", 2, 11, 0, 30000, kWs, 0, kAmd64, 0, 0},
    {"Win32s platform", 0, 3, 10, 0, 0, 0, kX86, 0, 0},
};

TEST_F(OsVersionTest, VersionCodeNamesEveryEdition) {
  for (const EditionCase& edition : kEditions) {
    SCOPED_TRACE(edition.name);
    // 9x rows go through Feed9x, so they also lose the ntdll functions and the extended record.
    if (edition.platform == VER_PLATFORM_WIN32_WINDOWS) {
      Feed9x(edition.minor);
    } else {
      FeedNT(edition.major, edition.minor, edition.build, edition.productType, edition.suite,
             edition.architecture, edition.serverR2);
      // Set after FeedNT, so the Win32s row can reuse the NT machine set-up with a different
      // platform id.
      g_machine.record.dwPlatformId = edition.platform;
    }
    EXPECT_EQ(edition.code, GetOSVersionCode());
  }
}

TEST_F(OsVersionTest, VersionCodeIsZeroWhenTheRecordCannotBeRead) {
  FeedNT(6, 1, 7601, kWs, 0, kX86);
  // With both RtlGetVersion and GetVersionExW failing there is no record at all, and the code must
  // answer 0 instead of working from defaults.
  g_machine.rtlGetVersionStatus = kStatusInvalidParameter;
  g_machine.getVersionExFails = true;
  EXPECT_EQ(0u, GetOSVersionCode());
}

// The program may see a compatibility version from GetVersionExW; the version
// record comes from RtlGetVersion whenever that works.
TEST_F(OsVersionTest, VersionRecordFallsBackFromRtlGetVersionToTheShortRecord) {
  OSVERSIONINFOEXW info;
  FeedNT(10, 0, 19045, kSrv, VER_SUITE_ENTERPRISE, kAmd64);
  g_machine.compatMajor = 6;
  g_machine.compatMinor = 2;
  // Stage one: RtlGetVersion works, so the real 10.0 and its build come through even though
  // GetVersionExW would report 6.2.
  ASSERT_TRUE(GetOSVersionInfo(&info));
  EXPECT_EQ(10u, info.dwMajorVersion);
  EXPECT_EQ(19045u, info.dwBuildNumber);
  EXPECT_EQ(kSrv, info.wProductType);
  EXPECT_EQ(sizeof(OSVERSIONINFOEXW), info.dwOSVersionInfoSize);

  // Stage two: RtlGetVersion fails, so the answer comes from GetVersionExW with the extended
  // record. That record carries the compatibility major but keeps the real suite mask.
  g_machine.rtlGetVersionStatus = kStatusInvalidParameter;
  ASSERT_TRUE(GetOSVersionInfo(&info));
  EXPECT_EQ(6u, info.dwMajorVersion);
  EXPECT_EQ(VER_SUITE_ENTERPRISE, info.wSuiteMask);

  // Stage three: only the short record is accepted. Product type must read 0 here rather than the
  // kSrv left by the previous call, so the extended part of info has to be cleared.
  g_machine.hasNtdllFunctions = false;
  g_machine.acceptsExtendedRecord = false;
  ASSERT_TRUE(GetOSVersionInfo(&info));
  EXPECT_EQ(6u, info.dwMajorVersion);
  EXPECT_EQ(sizeof(OSVERSIONINFOW), info.dwOSVersionInfoSize);
  EXPECT_EQ(0, info.wProductType);

  // Stage four: every source fails, and a null pointer is refused as well.
  g_machine.getVersionExFails = true;
  EXPECT_FALSE(GetOSVersionInfo(&info));
  EXPECT_FALSE(GetOSVersionInfo(nullptr));
}

TEST_F(OsVersionTest, TypeCodeAndPlatform) {
  struct {
    DWORD platform, major, minor, typeCode;
    bool nt;
  } const cases[] = {
      {1, 4, 10, OS_TYPE_OTHER, false}, {2, 3, 51, OS_TYPE_NT4, true},
      {2, 4, 0, OS_TYPE_NT4, true},     {2, 5, 0, OS_TYPE_NT5, true},
      {2, 5, 1, OS_TYPE_XP, true},      {2, 5, 2, OS_TYPE_NT5, true},
      {2, 6, 1, OS_TYPE_OTHER, true},   {2, 10, 0, OS_TYPE_OTHER, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.platform << ":" << c.major << "." << c.minor);
    // Product type and architecture stay fixed, so only platform and version decide the type code.
    // Note that 5.2 maps to the NT5 code, not to XP.
    FeedNT(c.major, c.minor, 0, kWs, 0, kX86);
    g_machine.record.dwPlatformId = c.platform;
    // GetVersionExW only ever gets the short record here.
    g_machine.acceptsExtendedRecord = false;
    EXPECT_EQ(c.typeCode, GetOSTypeCode());
    EXPECT_EQ(c.nt, IsNTPlatform());
  }
}

TEST_F(OsVersionTest, Windows2000IsRecognisedInEveryEdition) {
  const struct {
    DWORD major, minor;
    BYTE productType;
    WORD suite;
    bool is2000;
  } cases[] = {
      {5, 0, kWs, 0, true},
      {5, 0, kSrv, 0, true},
      {5, 0, kSrv, VER_SUITE_ENTERPRISE, true},
      {5, 0, kDc, VER_SUITE_DATACENTER, true},
      {4, 0, kWs, 0, false},
      {5, 1, kWs, 0, false},
      {6, 0, kSrv, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " type " << int(c.productType));
    // Every 5.0 product type and suite counts as 2000; 4.0, 5.1 and 6.0 do not.
    FeedNT(c.major, c.minor, 0, c.productType, c.suite, kX86);
    EXPECT_EQ(c.is2000, IsWindows2000());
  }
}

TEST_F(OsVersionTest, ServerMeansDomainControllerOrServer) {
  const struct {
    BYTE productType;
    bool server;
  } cases[] = {{kWs, false}, {kDc, true}, {kSrv, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.productType));
    FeedNT(6, 1, 7601, c.productType, 0, kAmd64);
    // Starting from the opposite of the expected answer shows that IsServerOS actually writes the
    // flag.
    bool server = !c.server;
    ASSERT_TRUE(IsServerOS(&server));
    EXPECT_EQ(c.server, server);
  }
  // With no version record, IsServerOS fails and also clears the flag, which was set to true
  // beforehand.
  g_machine.rtlGetVersionStatus = kStatusInvalidParameter;
  g_machine.getVersionExFails = true;
  bool server = true;
  EXPECT_FALSE(IsServerOS(&server));
  EXPECT_FALSE(server);
}

TEST_F(OsVersionTest, SixtyFourBitArchitectures) {
  const struct {
    WORD architecture;
    bool is64;
  } cases[] = {
      {PROCESSOR_ARCHITECTURE_IA64, true},   {PROCESSOR_ARCHITECTURE_ALPHA64, true},
      {PROCESSOR_ARCHITECTURE_AMD64, true},  {PROCESSOR_ARCHITECTURE_IA32_ON_WIN64, true},
      {PROCESSOR_ARCHITECTURE_INTEL, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.architecture);
    // Every listed 64-bit architecture counts, including IA32_ON_WIN64; only INTEL does not.
    FeedNT(10, 0, 19045, kWs, 0, c.architecture);
    EXPECT_EQ(c.is64, Is64BitOS());
  }
  FeedNT(10, 0, 19045, kWs, 0, kAmd64);
  // Without GetNativeSystemInfo the answer is false, even though this machine's architecture is
  // AMD64.
  g_machine.hasNativeSystemInfo = false;
  EXPECT_FALSE(Is64BitOS());
}

TEST_F(OsVersionTest, VersionSelectorsCompareMajorAndMinor) {
  const struct {
    DWORD major, minor;
    WORD architecture;
    DWORD selector;
    bool atLeast, exactly;
  } cases[] = {
      {6, 1, kX86, OS_SELECT_2000, true, false},
      {6, 1, kX86, OS_SELECT_7, true, true},
      {6, 1, kX86, OS_SELECT_8, false, false},
      {6, 1, kX86, OS_SELECT_10, false, false},
      {10, 0, kAmd64, OS_SELECT_8_1, true, false},  // 10.0 is above 6.3 although 0 < 3
      {10, 0, kAmd64, OS_SELECT_10, true, true},
      {10, 0, kAmd64, 99, true, true},  // unknown selectors mean 10.0
      {6, 3, kAmd64, OS_SELECT_8_1, true, true},
      {6, 2, kX86, OS_SELECT_VISTA, true, false},
      {5, 2, kX86, OS_SELECT_2003, true, true},
      {5, 2, kX86, OS_SELECT_XP, true, false},   // XP is 5.1 on 32-bit Windows
      {5, 2, kAmd64, OS_SELECT_XP, true, true},  // and 5.2 on 64-bit Windows
      {5, 1, kAmd64, OS_SELECT_XP, false, false},
      {5, 0, kX86, OS_SELECT_XP, false, false},
      {5, 0, kX86, OS_SELECT_2000, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " arch " << c.architecture
                                    << " selector " << c.selector);
    FeedNT(c.major, c.minor, 0, kWs, 0, c.architecture);
    // Each flag starts at the opposite of the expected value, so a query that returns true without
    // writing it fails the check.
    bool flag = !c.atLeast;
    ASSERT_TRUE(IsOSVersionAtLeast(c.selector, &flag));
    EXPECT_EQ(c.atLeast, flag);
    flag = !c.exactly;
    ASSERT_TRUE(IsOSVersionExactly(c.selector, &flag));
    EXPECT_EQ(c.exactly, flag);
  }
  // 5.1 on x86 is the XP boundary, so IsXPOrLater must accept it.
  FeedNT(5, 1, 2600, kWs, 0, kX86);
  bool flag = false;
  ASSERT_TRUE(IsXPOrLater(&flag));
  EXPECT_TRUE(flag);
}

TEST_F(OsVersionTest, VersionTestFailsWhenItCannotBeMade) {
  bool flag = true;
  FeedNT(4, 0, 1381, kWs, 0, kX86);  // NT 4.0: no RtlVerifyVersionInfo
  // Without RtlVerifyVersionInfo the test cannot be made. The query fails and clears the flag,
  // rather than answering false through it.
  EXPECT_FALSE(IsOSVersionAtLeast(OS_SELECT_2000, &flag));
  EXPECT_FALSE(flag);
  EXPECT_FALSE(IsXPOrLater(&flag));

  FeedNT(10, 0, 19045, kWs, 0, kAmd64);
  // A verify error other than revision mismatch must also make the query fail, rather than be read
  // as "not this version".
  g_machine.verifyStatusOverride = kStatusInvalidParameter;
  flag = true;
  EXPECT_FALSE(IsOSVersionExactly(OS_SELECT_10, &flag));
  EXPECT_FALSE(flag);
  EXPECT_FALSE(IsOSVersionAtLeast(OS_SELECT_10, nullptr));
}

// Same semantics as the system's VerSetConditionMask, which older Windows
// lacks and the program therefore does not import.
TEST(VersionConditionMask, MatchesTheSystemFunction) {
  // Single type bits, the combined major and minor pair, and 0 are each crossed with every
  // condition, including 0 and the out-of-range 0x0F.
  const DWORD typeBits[] = {VER_MINORVERSION,
                            VER_MAJORVERSION,
                            VER_BUILDNUMBER,
                            VER_PLATFORMID,
                            VER_SERVICEPACKMINOR,
                            VER_SERVICEPACKMAJOR,
                            VER_SUITENAME,
                            VER_PRODUCT_TYPE,
                            VER_MAJORVERSION | VER_MINORVERSION,
                            0};
  const BYTE conditions[] = {0,        VER_EQUAL,      VER_GREATER, VER_GREATER_EQUAL,
                             VER_LESS, VER_LESS_EQUAL, VER_AND,     VER_OR,
                             0x0F};
  for (DWORD typeBit : typeBits) {
    for (BYTE condition : conditions) {
      SCOPED_TRACE(testing::Message() << typeBit << "/" << int(condition));
      const ULONGLONG start = 0x40;  // a condition already present is kept
      EXPECT_EQ(::VerSetConditionMask(start, typeBit, condition),
                AddVersionCondition(start, typeBit, condition));
    }
  }
}

// The real source under Wine, which reports some NT 6+ version in a 64-bit
// prefix: the answers only have to agree with each other.
TEST(OsVersionReal, AnswersAreConsistent) {
  ScopedOsInfoSourceForTest real(nullptr);
  OSVERSIONINFOEXW info;
  ASSERT_TRUE(GetOSVersionInfo(&info));
  EXPECT_GE(info.dwMajorVersion, 6u);
  EXPECT_TRUE(IsNTPlatform());
  EXPECT_TRUE(Is64BitOS());

  bool flag = false;
  ASSERT_TRUE(IsOSVersionAtLeast(OS_SELECT_VISTA, &flag));
  EXPECT_TRUE(flag);
  ASSERT_TRUE(IsOSVersionExactly(OS_SELECT_10, &flag));
  // The exact-10 answer must agree with the record's own major and minor, whatever version the
  // host reports.
  EXPECT_EQ(info.dwMajorVersion == 10 && info.dwMinorVersion == 0, flag);
  ASSERT_TRUE(IsXPOrLater(&flag));
  EXPECT_TRUE(flag);

  bool server = true;
  ASSERT_TRUE(IsServerOS(&server));
  // Server means any product type other than workstation, which matches the rule tested with the
  // fake.
  EXPECT_EQ(info.wProductType != VER_NT_WORKSTATION, server);
  EXPECT_NE(0u, GetOSVersionCode());
  EXPECT_FALSE(IsWindows2000());
}

}  // namespace
