// The upgrade record: section "DATA_FOR_UPGRADE" (or the section the caller
// names) of config\agent.ini, keys "upgradetype" and "autoupgrade", decimal.
// GetClientUpgradeType, GetClientAutoUpgrade and SetClientAutoUpgrade use the
// same two keys of "DATA_FOR_UPGRADE".
#include <windows.h>

#include <string>

#include "../common/export_guard.h"
#include "../common/ini_value.h"
#include "agent_files.h"
#include "vexamisc.h"

namespace {

const wchar_t kUpgradeSection[] = L"DATA_FOR_UPGRADE";
const wchar_t kUpgradeTypeKey[] = L"upgradetype";
const wchar_t kAutoUpgradeKey[] = L"autoupgrade";

// reserved must be 0 and section non-empty; a failure sets ERROR_INVALID_PARAMETER before the
// export returns 0.
bool CheckRecordArguments(DWORD reserved, const wchar_t* section, const void* record) {
  if (reserved != 0 || section == nullptr || section[0] == L'\0' || record == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Reads one key of DATA_FOR_UPGRADE for the single-byte getters; the cast below keeps only the low
// byte of the number read.
unsigned char GetByteSetting(const wchar_t* key, unsigned char* value) {
  std::wstring ini;
  DWORD number = 0;
  if (value == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!GetAgentIniPath(&ini) || !ReadIniNumber(ini, kUpgradeSection, key, 0xFF, &number)) {
    return 0;
  }
  *value = static_cast<unsigned char>(number);
  return 1;
}

}  // namespace

// fieldMask chooses which of the two keys are read; a field not chosen keeps the value the caller
// put in the record.
unsigned char __cdecl GetClientAgentGlobalInfoFromINI(DWORD reserved, const wchar_t* section,
                                                      DWORD fieldMask,
                                                      ClientUpgradeRecord* record) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring ini;
    if (!CheckRecordArguments(reserved, section, record) || !GetAgentIniPath(&ini)) return 0;
    // Read both first so that a failure leaves the record as it was.
    ClientUpgradeRecord read = *record;
    if ((fieldMask & CLIENT_UPGRADE_FIELD_TYPE) != 0 &&
        !ReadIniNumber(ini, section, kUpgradeTypeKey, 0xFFFFFFFF, &read.upgradeType)) {
      return 0;
    }
    if ((fieldMask & CLIENT_UPGRADE_FIELD_AUTO) != 0 &&
        !ReadIniNumber(ini, section, kAutoUpgradeKey, 0xFFFFFFFF, &read.autoUpgrade)) {
      return 0;
    }
    *record = read;
    return 1;
  });
}

// Unlike the reader, a failure on autoupgrade leaves upgradetype already written to the file.
unsigned char __cdecl SetClientAgentGlobalInfoToINI(DWORD reserved, const wchar_t* section,
                                                    DWORD fieldMask,
                                                    const ClientUpgradeRecord* record) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring ini;
    if (!CheckRecordArguments(reserved, section, record) || !GetAgentIniPath(&ini)) return 0;
    if ((fieldMask & CLIENT_UPGRADE_FIELD_TYPE) != 0 &&
        !WriteIniNumber(ini, section, kUpgradeTypeKey, record->upgradeType)) {
      return 0;
    }
    if ((fieldMask & CLIENT_UPGRADE_FIELD_AUTO) != 0 &&
        !WriteIniNumber(ini, section, kAutoUpgradeKey, record->autoUpgrade)) {
      return 0;
    }
    return 1;
  });
}

// Unlike the record functions, these read the fixed section and not one named by the caller.
unsigned char __cdecl GetClientUpgradeType(unsigned char* upgradeType) {
  return GuardExport<unsigned char>(
      0, [&]() -> unsigned char { return GetByteSetting(kUpgradeTypeKey, upgradeType); });
}

unsigned char __cdecl GetClientAutoUpgrade(unsigned char* autoUpgrade) {
  return GuardExport<unsigned char>(
      0, [&]() -> unsigned char { return GetByteSetting(kAutoUpgradeKey, autoUpgrade); });
}

// Writes only autoupgrade of DATA_FOR_UPGRADE; the byte is widened to the number that is stored.
unsigned char __cdecl SetClientAutoUpgrade(unsigned char autoUpgrade) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring ini;
    return GetAgentIniPath(&ini) &&
                   WriteIniNumber(ini, kUpgradeSection, kAutoUpgradeKey, autoUpgrade)
               ? 1
               : 0;
  });
}
