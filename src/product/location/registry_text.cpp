/*
 * Reads a registry string value into a fixed wide buffer, accepting only REG_SZ and REG_EXPAND_SZ
 * and adding the terminator that stored text may lack.
 */
#include "product/location/registry_text.h"

LONG QueryRegistryText(HKEY key, const wchar_t* name, wchar_t* text, DWORD capacity) {
  if (text == nullptr || capacity == 0) return ERROR_INVALID_PARAMETER;
  text[0] = L'\0';
  DWORD type = 0;
  DWORD bytes = capacity * sizeof(wchar_t);
  LONG result =
      ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
  if (result != ERROR_SUCCESS) {
    text[0] = L'\0';
    return result;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    text[0] = L'\0';
    return ERROR_INVALID_DATATYPE;
  }
  // Example: capacity 5 and an unterminated "12345" give 10 bytes, so chars is 5, there is no room
  // for a terminator, and the result is ERROR_MORE_DATA.
  DWORD chars = bytes / sizeof(wchar_t);
  if (chars > 0 && text[chars - 1] == L'\0') return ERROR_SUCCESS;
  // Stored without its terminator: it needs one more character.
  if (chars >= capacity) {
    text[0] = L'\0';
    return ERROR_MORE_DATA;
  }
  text[chars] = L'\0';
  return ERROR_SUCCESS;
}
