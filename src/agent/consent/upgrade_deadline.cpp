#include "agent/consent/upgrade_deadline.h"

#include <string>

#include "platform/module_path.h"
#include "platform/registry_dword.h"
#include "platform/wide_string.h"
#include "product/location/product_info.h"
#include "run/log/log.h"

namespace {

const char kLogFunction[] = "GetDueTimesFromReg";

const wchar_t kMaxTimeToUpgrade[] = L"MaxTimeToUpgrade";

// "SOFTWARE\<company>\<product>" from the program folder's scanchk.dat (the
// bare file name when the program folder is unknown), the default tags when
// the file cannot be read.
std::wstring ProductKeyPath() {
  wchar_t infoFile[MAX_PATH] = {};
  if (!GetModulePath(infoFile) || !AppendBackslash(infoFile, MAX_PATH) ||
      !AppendWide(infoFile, MAX_PATH, L"scanchk.dat")) {
    CopyWide(infoFile, MAX_PATH, L"scanchk.dat");
  }
  char company[kProductTagSize];
  char product[kProductTagSize];
  if (!ReadProductInfo(infoFile, company, product)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_WARN, L"ReadProductInfo failed.");
  }
  return L"SOFTWARE\\" + WidenProductTag(company) + L"\\" + WidenProductTag(product);
}

}  // namespace

bool GetDueTimesFromReg(DWORD* latestUpgradeTime) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (latestUpgradeTime == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  *latestUpgradeTime = 0;
  const std::wstring keyPath = ProductKeyPath();
  LOG_INFO(L"Registry Key Going to Read %s", keyPath.c_str());
  DWORD value = 0;
  LONG error = ERROR_SUCCESS;
  if (!GetRegDWORDValue(HKEY_LOCAL_MACHINE, keyPath.c_str(), kMaxTimeToUpgrade, &value, &error)) {
    LOG_WARN(L"GetRegDWORDValue Failed to get the Max Time to Upgrade.");
    LOG_WARN(L"Registry error (%ld).", error);
    return true;
  }
  *latestUpgradeTime = value;
  return true;
}

DWORD ReadLatestUpgradeTime(DWORD currentTime) {
  DWORD latest = 0;
  GetDueTimesFromReg(&latest);
  if (latest != 0) return latest;
  // Past the end of the 32-bit scale the last second stands for "later".
  return currentTime <= 0xFFFFFFFFUL - kDefaultUpgradeDelaySeconds
             ? currentTime + kDefaultUpgradeDelaySeconds
             : 0xFFFFFFFFUL;
}
