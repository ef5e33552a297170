/*
 * Writes and deletes values of the protection product's key under HKEY_LOCAL_MACHINE. The key path
 * is rebuilt on every call from the tags in the program folder's scanchk.dat.
 * AddRemoveTDMVersionInRegistry adds or removes the AdminConsoleVersion value while the process is
 * trusted. A test can swap in the function that SetRegistryEntry uses to store a value.
 */
#include "product/post_install/product_key.h"

#include <string>

#include "platform/module_path.h"
#include "platform/scoped_types.h"
#include "platform/wide_string.h"
#include "product/location/product_info.h"
#include "product/post_install/self_protection.h"
#include "run/log/log.h"
#include "prodver.h"

namespace {

constexpr DWORD kVersionTextSize = 512;
const wchar_t kAdminConsoleVersion[] = L"AdminConsoleVersion";

// This is set only through ScopedRegSetValueForTest, and null means the real RegSetValueExW is
// used.
RegSetValueFn g_testRegSetValue = nullptr;

// "SOFTWARE\<company>\<product>" from the program folder's scanchk.dat (the
// bare name when the program folder is unknown); the default tags when the
// file cannot be read.
std::wstring BuildProductKeyPath() {
  wchar_t infoFile[MAX_PATH] = {};
  if (!GetModulePath(infoFile)) {
    LOG_WARN(L"GetModulePath failed.");
    // The buffer is emptied so a failed lookup leaves no partial folder and only the bare file
    // name is used.
    infoFile[0] = L'\0';
  }
  // When the folder plus the name do not fit in MAX_PATH, the bare name is used instead of a
  // truncated path.
  if (!AppendWide(infoFile, MAX_PATH, L"scanchk.dat")) CopyWide(infoFile, MAX_PATH, L"scanchk.dat");
  LOG_INFO(L"SCANCHK.DAT path is (%s).", infoFile);
  char company[kProductTagSize];
  char product[kProductTagSize];
  if (!ReadProductInfo(infoFile, company, product)) {
    LOG_WARN(L"ReadProductInfo failed.");  // the default tags stay
  }
  const std::wstring path =
      L"SOFTWARE\\" + WidenProductTag(company) + L"\\" + WidenProductTag(product);
  LOG_INFO(L"AV registry path is (%s).", path.c_str());
  return path;
}

}  // namespace

// Points g_testRegSetValue at call through ScopedOverride, so SetRegistryEntry stores values
// through call instead of RegSetValueExW.
ScopedRegSetValueForTest::ScopedRegSetValueForTest(RegSetValueFn call)
    : ScopedOverride(g_testRegSetValue, call) {}

bool SetRegistryEntry(const wchar_t* valueName, const wchar_t* text) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (valueName == nullptr || text == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  const std::wstring path = BuildProductKeyPath();
  ScopedRegKey key;
  // RegCreateKeyExW opens the key or creates it when it is missing, so a first write can also
  // create the product key.
  LONG result =
      ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, key.address(), nullptr);
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegCreateKeyEx failed - errorMsg(%ld).", result);
    return false;
  }
  // The size includes the terminator: "5.2" is 3 characters plus one, and 4 × 2 gives 8 bytes.
  const DWORD bytes = static_cast<DWORD>((std::wstring(text).size() + 1) * sizeof(wchar_t));
  const RegSetValueFn setValue =
      g_testRegSetValue != nullptr ? g_testRegSetValue : ::RegSetValueExW;
  result = setValue(key.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegSetValueEx failed - errorMsg(%ld).", result);
    return false;
  }
  return true;
}

bool DeleteRegistryEntry(const wchar_t* valueName) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (valueName == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  const std::wstring path = BuildProductKeyPath();
  ScopedRegKey key;
  // The key is opened, not created, so a missing product key makes the delete fail here.
  // RegDeleteValueW also fails when the value is absent, and removal then reports false.
  LONG result = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, key.address());
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegOpenKeyEx failed - errorMsg(%ld).", result);
    return false;
  }
  result = ::RegDeleteValueW(key.get(), valueName);
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegSetValueEx failed - errorMsg(%ld).", result);
    return false;
  }
  return true;
}

bool AddRemoveTDMVersionInRegistry(bool add) {
  LOG_INFO(L"start.");
  // Trust is taken before the version is read and is revoked on every return path below.
  ScopedTrust trust;
  wchar_t version[kVersionTextSize] = {};
  if (!GetVersionString(version, kVersionTextSize)) {
    LOG_ERROR(L"GetVersionString failed.");
    trust.Revoke();
    LOG_INFO(L"end.");
    return false;
  }
  bool written = false;
  // With add false, the version is still read above and must succeed, although only the value name
  // is used for the delete.
  if (add) {
    LOG_INFO(L"Calling SetRegistryEntry. Value (%s), Data (%s)", kAdminConsoleVersion, version);
    written = SetRegistryEntry(kAdminConsoleVersion, version);
  } else {
    LOG_INFO(L"Calling DeleteRegistryEntry. Value (%s)", kAdminConsoleVersion);
    written = DeleteRegistryEntry(kAdminConsoleVersion);
  }
  if (!written) {
    LOG_ERROR(L"Previous API call failed.");
    trust.Revoke();
    LOG_INFO(L"end.");
    return false;
  }
  trust.Revoke();
  LOG_INFO(L"SetRegistryEntry successful.");
  LOG_INFO(L"end.");
  return true;
}
