/*
 * Reads the folder a program registered under an App Paths subkey of HKEY_LOCAL_MACHINE. It opens
 * the key, and opens it again in another registry view when asked. It then reads the "Path" string
 * into the caller's buffer, keeping room for a terminator, and drops everything from the last
 * backslash on. After the argument check, every failure leaves folder empty and puts the cause in
 * the last error.
 */
#include "process/agents/app_path_lookup.h"

#include <cwchar>

#include "platform/os_version.h"
#include "platform/scoped_types.h"
#include "run/log/log.h"

namespace {

// The second attempt's access: the 32-bit view on a 64-bit Windows, the
// 64-bit view elsewhere, no view flag before Windows XP.
REGSAM RetryAccess() {
  bool xpOrLater = false;
  // When the OS version cannot be told, the retry goes without a view flag, as before XP.
  if (!IsXPOrLater(&xpOrLater) || !xpOrLater) return KEY_QUERY_VALUE;
  return KEY_QUERY_VALUE | (Is64BitOS() ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
}

// The "Path" text into folder, terminated; refuses a value that does not fit.
LONG ReadPathValue(HKEY key, LPWSTR folder, DWORD size) {
  DWORD type = 0;
  // One character is held back so the terminator written below always fits. With size 260 the
  // registry may write at most 259 characters (518 bytes), and a longer value fails with
  // ERROR_MORE_DATA.
  DWORD bytes = (size - 1) * sizeof(wchar_t);
  LONG result =
      ::RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(folder), &bytes);
  if (result != ERROR_SUCCESS) return result;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  // The stored text may lack its own terminator; bytes / 2 indexes the character just after the
  // data, which is inside size.
  folder[bytes / sizeof(wchar_t)] = L'\0';
  return ERROR_SUCCESS;
}

}  // namespace

BOOL GetRegAppPath(LPCWSTR subKey, LPWSTR folder, DWORD size, DWORD retryOtherView) {
  LOG_INFO(L"Entry.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Exit.");
  // size must be at least 2: one character of data plus the terminator that ReadPathValue
  // reserves.
  if (subKey == nullptr || folder == nullptr || size < 2) {
    LOG_ERROR(L"Invalid arguments.");
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  folder[0] = L'\0';
  ScopedRegKey key;
  LONG result = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_QUERY_VALUE, key.address());
  // Only the value 1 asks for the retry; other nonzero values do not.
  if (result != ERROR_SUCCESS && retryOtherView == 1) {
    result = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, RetryAccess(), key.address());
  }
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegOpenKeyEx() Failed with error(%u).", static_cast<unsigned>(result));
    ::SetLastError(static_cast<DWORD>(result));
    return FALSE;
  }
  result = ReadPathValue(key.get(), folder, size);
  if (result != ERROR_SUCCESS) {
    folder[0] = L'\0';
    LOG_ERROR(L"RegQueryValueEx() Failed with error(%u).", static_cast<unsigned>(result));
    ::SetLastError(static_cast<DWORD>(result));
    return FALSE;
  }
  // "C:\Agent\" keeps "C:\Agent"; a value with no backslash at all fails.
  wchar_t* lastBackslash = std::wcsrchr(folder, L'\\');
  if (lastBackslash == nullptr) {
    folder[0] = L'\0';
    LOG_ERROR(L"_tcsrchr() Failed.");
    ::SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  *lastBackslash = L'\0';
  LOG_INFO(L"RegQueryValueEx() success with path(%s).", folder);
  return TRUE;
}
