// A registry key under HKEY_LOCAL_MACHINE that a test creates and that is
// removed with everything under it on entry and when the object goes (also
// when an assertion ends the test early).
#pragma once

#include <windows.h>

#include <string>
#include <utility>

namespace testing_support {

class HklmKey {
 public:
  // view_ is ORed into every access mask and passed to RegDeleteKeyExW, so KEY_WOW64_64KEY or
  // KEY_WOW64_32KEY selects one registry view for creating, writing and deleting, and 0 keeps the
  // process's default view.
  explicit HklmKey(std::wstring path, REGSAM view = 0) : path_(std::move(path)), view_(view) {
    // Removing here clears whatever an earlier run left at this path, so each test starts with the
    // key absent.
    Remove();
  }
  ~HklmKey() { Remove(); }
  HklmKey(const HklmKey&) = delete;
  HklmKey& operator=(const HklmKey&) = delete;

  const std::wstring& path() const { return path_; }

  bool Create() {
    HKEY key = nullptr;
    // RegCreateKeyExW also opens an existing key. The handle is closed at once because only the
    // key's existence is wanted.
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view_,
                          nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    ::RegCloseKey(key);
    return true;
  }
  bool SetText(const wchar_t* name, const std::wstring& text, bool withTerminator = true) {
    // L"ab" gives (2 + 1) * 2 = 6 bytes, or 4 with withTerminator false, which stores a REG_SZ
    // with no null at its end.
    DWORD bytes = static_cast<DWORD>((text.size() + (withTerminator ? 1 : 0)) * sizeof(wchar_t));
    return Set(name, REG_SZ, text.c_str(), bytes);
  }
  bool Set(const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    HKEY key = nullptr;
    // Set creates the key when needed, so Create need not be called first.
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view_,
                          nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    LONG result = ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes);
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS;
  }
  void DeleteValue(const wchar_t* name) {
    HKEY key = nullptr;
    // Does nothing if the key cannot be opened.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_SET_VALUE | view_, &key) ==
        ERROR_SUCCESS) {
      ::RegDeleteValueW(key, name);
      ::RegCloseKey(key);
    }
  }
  void Remove() {
    HKEY key = nullptr;
    // RegDeleteTreeW with a null subkey empties the open key of subkeys and values.
    // RegDeleteKeyExW then deletes the key itself. Both fail quietly when it is absent.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_ALL_ACCESS | view_, &key) ==
        ERROR_SUCCESS) {
      ::RegDeleteTreeW(key, nullptr);
      ::RegCloseKey(key);
    }
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), view_, 0);
  }

 private:
  std::wstring path_;
  REGSAM view_;
};

}  // namespace testing_support
