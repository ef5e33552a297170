/*
 * Answers questions about the running Windows from the version record, the native system
 * information and version checks, fetching each through CurrentOsInfoSource on every call.
 * GetOSVersionInfo tries RtlGetVersion first and falls back to GetVersionExW, first with the
 * extended record and then with the base one; IsServerOS builds on it. IsOSVersionAtLeast and
 * IsOSVersionExactly turn a selector into a major and minor pair. They pass that pair to
 * RtlVerifyVersionInfo with a condition mask built by AddVersionCondition. Nothing is kept between
 * calls, so each answer comes from a fresh query.
 */
#include "platform/os_version.h"

#include <cstring>

#include "platform/os_info_source.h"

namespace {

constexpr DWORD kFullRecordSize = sizeof(OSVERSIONINFOEXW);  // 284
constexpr DWORD kBaseRecordSize = sizeof(OSVERSIONINFOW);    // 276
constexpr LONG kStatusSuccess = 0;
constexpr LONG kStatusRevisionMismatch = static_cast<LONG>(0xC0000059);

// Zeroes the base record and sets only its size, so GetVersionExW fills it without the extended
// fields; false when that call fails.
bool ReadBaseVersionRecord(OSVERSIONINFOW* info) {
  std::memset(info, 0, sizeof(*info));
  info->dwOSVersionInfoSize = kBaseRecordSize;
  return CurrentOsInfoSource().getVersionEx(info) != FALSE;
}

bool IsArchitecture64Bit(WORD architecture) {
  switch (architecture) {
    case PROCESSOR_ARCHITECTURE_IA64:
    case PROCESSOR_ARCHITECTURE_ALPHA64:
    case PROCESSOR_ARCHITECTURE_AMD64:
    case PROCESSOR_ARCHITECTURE_IA32_ON_WIN64:
      return true;
    default:
      return false;
  }
}

// The XP pair depends on a fresh Is64BitOS call, so the same selector can mean 5.1 or 5.2 on
// different machines.
void SelectorVersion(DWORD selector, DWORD* major, DWORD* minor) {
  switch (selector) {
    case OS_SELECT_2000:
      *major = 5;
      *minor = 0;
      return;
    case OS_SELECT_XP:
      *major = 5;
      *minor = Is64BitOS() ? 2 : 1;
      return;
    case OS_SELECT_2003:
      *major = 5;
      *minor = 2;
      return;
    case OS_SELECT_VISTA:
      *major = 6;
      *minor = 0;
      return;
    case OS_SELECT_7:
      *major = 6;
      *minor = 1;
      return;
    case OS_SELECT_8:
      *major = 6;
      *minor = 2;
      return;
    case OS_SELECT_8_1:
      *major = 6;
      *minor = 3;
      return;
    default:
      *major = 10;
      *minor = 0;
      return;
  }
}

// Returns whether the test could be made, with the answer in *flag. *flag is cleared first, so
// every false return leaves it false. The mismatch status counts as a test that ran and answered
// no; any other failing status counts as no test at all.
bool VerifyVersion(DWORD selector, BYTE condition, bool* flag) {
  if (flag == nullptr) return false;
  *flag = false;
  RtlVerifyVersionInfoFn pfnRtlVerifyVersionInfo = CurrentOsInfoSource().findRtlVerifyVersionInfo();
  if (pfnRtlVerifyVersionInfo == nullptr) return false;

  OSVERSIONINFOEXW wanted;
  std::memset(&wanted, 0, sizeof(wanted));
  wanted.dwOSVersionInfoSize = kFullRecordSize;
  SelectorVersion(selector, &wanted.dwMajorVersion, &wanted.dwMinorVersion);
  ULONGLONG conditionMask = 0;
  // Both fields get the same condition; with VER_GREATER_EQUAL (3) the mask becomes 3 << 3 | 3 =
  // 27.
  conditionMask = AddVersionCondition(conditionMask, VER_MAJORVERSION, condition);
  conditionMask = AddVersionCondition(conditionMask, VER_MINORVERSION, condition);

  LONG status =
      pfnRtlVerifyVersionInfo(&wanted, VER_MAJORVERSION | VER_MINORVERSION, conditionMask);
  if (status == kStatusSuccess) {
    *flag = true;
    return true;
  }
  return status == kStatusRevisionMismatch;
}

}  // namespace

ULONGLONG AddVersionCondition(ULONGLONG conditionMask, DWORD typeBit, BYTE condition) {
  // Only the low three bits count, so condition 9 is treated as 1 and condition 8 as 0, which
  // returns the mask unchanged.
  condition &= 0x07;
  if (typeBit == 0 || condition == 0) return conditionMask;
  // Three bits per field; one field per call, the highest named bit wins.
  int slot;
  if (typeBit & VER_PRODUCT_TYPE)
    slot = 7;
  else if (typeBit & VER_SUITENAME)
    slot = 6;
  else if (typeBit & VER_SERVICEPACKMAJOR)
    slot = 5;
  else if (typeBit & VER_SERVICEPACKMINOR)
    slot = 4;
  else if (typeBit & VER_PLATFORMID)
    slot = 3;
  else if (typeBit & VER_BUILDNUMBER)
    slot = 2;
  else if (typeBit & VER_MAJORVERSION)
    slot = 1;
  else if (typeBit & VER_MINORVERSION)
    slot = 0;
  else
    return conditionMask;
  // Example: VER_BUILDNUMBER with VER_EQUAL (1) lands in slot 2 and adds 1 << 6 = 64; bits already
  // set in the mask are kept, never cleared.
  return conditionMask | (static_cast<ULONGLONG>(condition) << (slot * 3));
}

bool IsNTPlatform() {
  OSVERSIONINFOW info;
  return ReadBaseVersionRecord(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// Only the NT platform is sorted by major version: 5.1 gives OS_TYPE_XP, 5.2 gives OS_TYPE_NT5,
// 6.1 or 10.0 give OS_TYPE_OTHER, and a failed read also gives OS_TYPE_OTHER.
DWORD GetOSTypeCode() {
  OSVERSIONINFOW info;
  if (!ReadBaseVersionRecord(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT) {
    return OS_TYPE_OTHER;
  }
  switch (info.dwMajorVersion) {
    case 3:
    case 4:
      return OS_TYPE_NT4;
    case 5:
      return info.dwMinorVersion == 1 ? OS_TYPE_XP : OS_TYPE_NT5;
    default:
      return OS_TYPE_OTHER;
  }
}

bool Is64BitOS() {
  GetNativeSystemInfoFn pfnGetNativeSystemInfo = CurrentOsInfoSource().findGetNativeSystemInfo();
  if (pfnGetNativeSystemInfo == nullptr) return false;
  SYSTEM_INFO info;
  // Zeroed so the architecture field has a defined value before the call fills it.
  std::memset(&info, 0, sizeof(info));
  pfnGetNativeSystemInfo(&info);
  return IsArchitecture64Bit(info.wProcessorArchitecture);
}

bool GetOSVersionInfo(OSVERSIONINFOEXW* info) {
  if (info == nullptr) return false;
  const OsInfoSource& source = CurrentOsInfoSource();
  std::memset(info, 0, sizeof(*info));
  info->dwOSVersionInfoSize = kFullRecordSize;
  RtlGetVersionFn pfnRtlGetVersion = source.findRtlGetVersion();
  // RtlGetVersion takes the base record type, and the size field set above tells it the full
  // record is there; an NTSTATUS of zero or above counts as success.
  if (pfnRtlGetVersion != nullptr &&
      pfnRtlGetVersion(reinterpret_cast<OSVERSIONINFOW*>(info)) >= 0) {
    return true;
  }
  // Cleared again so nothing a failed RtlGetVersion wrote carries into the fallback.
  std::memset(info, 0, sizeof(*info));
  info->dwOSVersionInfoSize = kFullRecordSize;
  if (source.getVersionEx(reinterpret_cast<OSVERSIONINFOW*>(info))) return true;
  // Older systems know only the record without the extended fields.
  info->dwOSVersionInfoSize = kBaseRecordSize;
  // After this last fallback the extended fields stay zero, so IsServerOS then reports false.
  return source.getVersionEx(reinterpret_cast<OSVERSIONINFOW*>(info)) != FALSE;
}

bool IsServerOS(bool* isServer) {
  if (isServer == nullptr) return false;
  *isServer = false;
  OSVERSIONINFOEXW info;
  if (!GetOSVersionInfo(&info)) return false;
  *isServer = info.wProductType == VER_NT_DOMAIN_CONTROLLER || info.wProductType == VER_NT_SERVER;
  return true;
}

bool IsOSVersionAtLeast(DWORD selector, bool* flag) {
  return VerifyVersion(selector, VER_GREATER_EQUAL, flag);
}

bool IsOSVersionExactly(DWORD selector, bool* flag) {
  return VerifyVersion(selector, VER_EQUAL, flag);
}

bool IsXPOrLater(bool* flag) { return IsOSVersionAtLeast(OS_SELECT_XP, flag); }

bool IsWindows2000() {
  // These four are exactly the codes GetOSVersionCode gives for a 5.0 record, so this follows that
  // function's sorting rather than reading the record itself.
  switch (GetOSVersionCode()) {
    case 50017:
    case 50018:
    case 50019:
    case 50028:
      return true;
    default:
      return false;
  }
}
