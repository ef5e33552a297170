/*
 * Reads and writes single values through the Windows private profile functions. ReadIniText passes
 * a sentinel default so a missing key is told from an empty one, and grows its buffer until the
 * value fits; ReadIniNumber adds ParseDecimal on top. WriteIniText creates a missing file with a
 * UTF-16LE byte-order mark first, so the profile functions keep writing it as Unicode text.
 */
#include "ini_value.h"

#include <vector>

#include "platform/scoped_types.h"

namespace {

// Never a stored value: a missing key reads back as this default.
const wchar_t kMissing[] = L"\x1\x2<missing>\x2\x1";

bool CreateUnicodeIniFile(const std::wstring& path) {
  ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  // CREATE_NEW fails on an existing file; that case counts as success and leaves the file
  // untouched.
  if (!file) return ::GetLastError() == ERROR_FILE_EXISTS;
  const unsigned char bom[2] = {0xFF, 0xFE};
  DWORD written = 0;
  return ::WriteFile(file.get(), bom, sizeof bom, &written, nullptr) && written == sizeof bom;
}

}  // namespace

bool ReadIniText(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                 std::wstring* value) {
  if (section == nullptr || key == nullptr || value == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::vector<wchar_t> buffer(512);
  for (;;) {
    DWORD length = ::GetPrivateProfileStringW(section, key, kMissing, buffer.data(),
                                              static_cast<DWORD>(buffer.size()), path.c_str());
    // A value that fills the buffer comes back as size minus 1 and may be cut: 600 characters read
    // into 512 return 511, and the retry with 2048 returns 600.
    if (length + 1 < buffer.size()) {
      value->assign(buffer.data(), length);
      break;
    }
    // Sizes run 512, 2048, 8192, 32768, 131072, 524288, 2097152; a value still cut at 2097152 is
    // refused.
    if (buffer.size() >= (1u << 20)) {  // refuse a value we cannot hold whole
      ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return false;
    }
    buffer.resize(buffer.size() * 4);
  }
  if (*value == kMissing) {
    value->clear();
    ::SetLastError(ERROR_NOT_FOUND);
    return false;
  }
  return true;
}

bool ParseDecimal(const std::wstring& text, DWORD maximum, DWORD* value) {
  // At most ten digits keep the 64-bit sum from overflowing; "4294967295" is the largest DWORD,
  // and any larger text fails the maximum test.
  if (text.empty() || text.size() > 10) return false;
  unsigned long long number = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    number = number * 10 + static_cast<unsigned>(c - L'0');
  }
  if (number > maximum) return false;
  *value = static_cast<DWORD>(number);
  return true;
}

bool ReadIniNumber(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                   DWORD maximum, DWORD* value) {
  std::wstring text;
  if (value == nullptr || !ReadIniText(path, section, key, &text)) return false;
  if (!ParseDecimal(text, maximum, value)) {
    ::SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

bool WriteIniText(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                  const wchar_t* value) {
  if (section == nullptr || key == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // A null value deletes the key and never creates the file.
  if (value != nullptr && !CreateUnicodeIniFile(path)) return false;
  return ::WritePrivateProfileStringW(section, key, value, path.c_str()) != FALSE;
}

bool WriteIniNumber(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                    DWORD value) {
  return WriteIniText(path, section, key, std::to_wstring(value).c_str());
}
