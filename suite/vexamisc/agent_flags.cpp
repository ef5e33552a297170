// The agent's one-value flags, section "AGENT_FLAGS" of config\agent.ini,
// stored as decimal numbers. A getter fails when its key is absent or holds
// something other than a number that fits its out-parameter.
//
//   key                getter / setter
//   avbuilddownloaded  GetIsAVBuildDownloaded / SetIsAVBuildDownloaded
//   ptpstatus          GetPTPStatus / (seeded by hand or agentcfg)
//   avupgradestatus    (no getter) / SetAVUpgradeStatus
//   rebootonredir      GetRebootOnRedirValue / SetRebootOnRedirValue
#include <windows.h>

#include <string>

#include "../common/export_guard.h"
#include "../common/ini_value.h"
#include "agent_files.h"
#include "vexamisc.h"

namespace {

const wchar_t kFlagsSection[] = L"AGENT_FLAGS";

unsigned char GetByteFlag(const wchar_t* key, unsigned char* value) {
  std::wstring ini;
  DWORD number = 0;
  if (value == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!GetAgentIniPath(&ini) || !ReadIniNumber(ini, kFlagsSection, key, 0xFF, &number)) return 0;
  *value = static_cast<unsigned char>(number);
  return 1;
}

unsigned char SetFlag(const wchar_t* key, DWORD value) {
  std::wstring ini;
  return GetAgentIniPath(&ini) && WriteIniNumber(ini, kFlagsSection, key, value) ? 1 : 0;
}

}  // namespace

unsigned char __cdecl GetIsAVBuildDownloaded(unsigned char* downloaded) {
  return GuardExport<unsigned char>(
      0, [&]() -> unsigned char { return GetByteFlag(L"avbuilddownloaded", downloaded); });
}

unsigned char __cdecl SetIsAVBuildDownloaded(unsigned char downloaded) {
  return GuardExport<unsigned char>(
      0, [&]() -> unsigned char { return SetFlag(L"avbuilddownloaded", downloaded); });
}

unsigned char __cdecl GetPTPStatus(unsigned char* status) {
  return GuardExport<unsigned char>(
      0, [&]() -> unsigned char { return GetByteFlag(L"ptpstatus", status); });
}

unsigned char __cdecl SetAVUpgradeStatus(DWORD status) {
  return GuardExport<unsigned char>(
      0, [&]() -> unsigned char { return SetFlag(L"avupgradestatus", status); });
}

unsigned char __cdecl GetRebootOnRedirValue(unsigned char* value) {
  return GuardExport<unsigned char>(
      0, [&]() -> unsigned char { return GetByteFlag(L"rebootonredir", value); });
}

unsigned char __cdecl SetRebootOnRedirValue(unsigned char value) {
  return GuardExport<unsigned char>(
      0, [&]() -> unsigned char { return SetFlag(L"rebootonredir", value); });
}
