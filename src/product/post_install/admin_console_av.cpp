/*
 * Decides whether the installed protection product is managed by the suite. It finds the product
 * folder from the scanner's App Paths entry and reads the company and product tags from that
 * folder's scanchk.dat. From these it builds the product's key under HKEY_LOCAL_MACHINE\SOFTWARE,
 * then checks that key's "CType" and "AdminConsoleVersion" values against "4" and the expected
 * version. Last, the client agent's own version must equal the expected one.
 */
#include "product/post_install/admin_console_av.h"

#include <cwchar>
#include <string>

#include "platform/client_version.h"
#include "platform/scoped_types.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "product/location/product_info.h"
#include "product/location/registered_folders.h"
#include "product/location/registry_text.h"
#include "platform/system_message.h"
#include "run/log/log.h"

namespace {

// Values read into 10 bytes: four characters and the terminator.
constexpr DWORD kShortValueSize = 5;
const wchar_t kManagedCType[] = L"4";

}  // namespace

bool IsAdminConAV(const AgentVersion& version, bool* ctypeFlag, bool* versionFlag) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (ctypeFlag == nullptr || versionFlag == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  wchar_t productFolder[kRegisteredFolderSize] = {};
  if (!GetCVPath(productFolder)) {
    LOG_ERROR(L"GetCVPath failed.");
    return false;
  }
  wchar_t infoFile[MAX_PATH] = {};
  if (!CopyWide(infoFile, MAX_PATH, productFolder) || !AppendBackslash(infoFile, MAX_PATH) ||
      !AppendWide(infoFile, MAX_PATH, L"scanchk.dat")) {
    LOG_ERROR(L"Path too long (%s).", productFolder);
    return false;
  }
  LOG_INFO(L"scanchk DAT path is (%s).", infoFile);

  wchar_t expectedVersion[16] = {};
  // Example: a version of major 5 and minor 2 gives "5.2", the exact text AdminConsoleVersion must
  // hold.
  FormatWide(expectedVersion, 16, L"%d.%d", version.major, version.minor);

  char company[kProductTagSize];
  char product[kProductTagSize];
  if (!ReadProductInfo(infoFile, company, product)) {
    LOG_WARN(L"ReadProductInfo failed.");  // the default tags stay
  }
  const std::wstring keyPath =
      L"SOFTWARE\\" + WidenProductTag(company) + L"\\" + WidenProductTag(product);
  LOG_INFO(L"AV registry path is (%s).", keyPath.c_str());

  ScopedRegKey key;
  LONG result =
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, key.address());
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegOpenKeyEx failed - errorMsg (%s).", SystemMessageText(result).c_str());
    return false;
  }

  wchar_t ctype[kShortValueSize] = {};
  result = QueryRegistryText(key.get(), L"CType", ctype, kShortValueSize);
  // A value that is no text at all (a number, say) is simply not "4".
  if (result == ERROR_INVALID_DATATYPE) result = ERROR_SUCCESS;
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegQueryValueEx failed - erro (%s).", SystemMessageText(result).c_str());
    return false;
  }
  // A CType of a non-string type arrives here empty, so it fails this comparison. A missing CType
  // ends at the check above without clearing *ctypeFlag, so only a readable value other than "4"
  // clears it.
  if (std::wcscmp(ctype, kManagedCType) != 0) {
    LOG_ERROR(L"Value Data:(%s) is not Proper.", ctype);
    *ctypeFlag = false;
    return false;
  }

  wchar_t consoleVersion[kShortValueSize] = {};
  result = QueryRegistryText(key.get(), L"AdminConsoleVersion", consoleVersion, kShortValueSize);
  // The key is closed once both values are read, because the client version check below needs no
  // registry access.
  key.reset();
  // A wrong or missing version clears only *versionFlag and does not end the check, so the
  // function can still return true and TakeAction then writes the missing version.
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegQueryValueEx failed - erro (%s).", SystemMessageText(result).c_str());
    *versionFlag = false;
  } else if (std::wcscmp(consoleVersion, expectedVersion) != 0) {
    LOG_ERROR(L"TDM Version (%s) is not Proper.", consoleVersion);
    *versionFlag = false;
  }

  WORD major = 0;
  WORD minor = 0;
  // The client agent must also be at this version; otherwise the product does not count as the
  // suite's even when both values are correct.
  if (!CFGetClientVersion(&major, &minor)) {
    LOG_ERROR(L"CFGetClientVersion failed.");
    return false;
  }
  LOG_INFO(L"CFGetClientVersion returned (%d.%d)", major, minor);
  if (major != version.major || minor != version.minor) {
    LOG_ERROR(L"TDM Client version and TDM AV version match failed.");
    return false;
  }
  LOG_INFO(L"Installed AV is of TDM.");
  return true;
}
