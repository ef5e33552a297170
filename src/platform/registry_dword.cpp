/*
 * Reads one registry value and accepts it only as a four-byte REG_DWORD, reporting the Win32
 * status through *error. The key is opened only for querying, and ScopedRegKey closes it on every
 * return.
 */
#include "platform/registry_dword.h"

#include "platform/scoped_types.h"

BOOL GetRegDWORDValue(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* value, LONG* error) {
  if (error == nullptr) return FALSE;
  *error = ERROR_SUCCESS;
  if (root == nullptr || subKey == nullptr || valueName == nullptr || value == nullptr) {
    *error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  ScopedRegKey key;
  LONG result = ::RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, key.address());
  if (result != ERROR_SUCCESS) {
    *error = result;
    return FALSE;
  }
  DWORD type = REG_NONE;
  DWORD number = 0;
  DWORD bytes = sizeof(number);
  result = ::RegQueryValueExW(key.get(), valueName, nullptr, &type,
                              reinterpret_cast<BYTE*>(&number), &bytes);
  // A text or a longer binary value would otherwise be read as its first
  // four bytes.
  if (result == ERROR_SUCCESS && (type != REG_DWORD || bytes != sizeof(number))) {
    // A REG_DWORD that holds only two bytes also ends up here, with bytes equal to 2.
    result = ERROR_INVALID_DATATYPE;
  }
  if (result != ERROR_SUCCESS) {
    *error = result;
    return FALSE;
  }
  *value = number;
  return TRUE;
}
