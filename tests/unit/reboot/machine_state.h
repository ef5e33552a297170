// Machine-wide values the reboot functions read and write, saved by the
// tests that touch them and put back afterwards: the pending file-rename
// list, the last shutdown time and the fixed global events.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "reboot/pending_rename.h"
#include "reboot/shutdown_time.h"

namespace reboot_test {

// Saves one HKLM value (or its absence) and puts it back when destroyed.
class SavedRegistryValue {
 public:
  SavedRegistryValue(const wchar_t* keyPath, const wchar_t* valueName)
      : keyPath_(keyPath), valueName_(valueName) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD size = 0;
    if (::RegQueryValueExW(key, valueName, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
      bytes_.resize(size);
      existed_ = ::RegQueryValueExW(key, valueName, nullptr, &type_, bytes_.data(), &size) ==
                 ERROR_SUCCESS;
      bytes_.resize(size);
    }
    ::RegCloseKey(key);
  }
  ~SavedRegistryValue() {
    if (existed_) {
      Write(type_, bytes_);
    } else {
      Remove();
    }
  }
  SavedRegistryValue(const SavedRegistryValue&) = delete;
  SavedRegistryValue& operator=(const SavedRegistryValue&) = delete;

  void Write(DWORD type, const std::vector<unsigned char>& bytes) const {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                          nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return;
    }
    ::RegSetValueExW(key, valueName_.c_str(), 0, type, bytes.data(),
                     static_cast<DWORD>(bytes.size()));
    ::RegCloseKey(key);
  }
  void Remove() const {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath_.c_str(), 0, KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS) {
      return;
    }
    ::RegDeleteValueW(key, valueName_.c_str());
    ::RegCloseKey(key);
  }

 private:
  std::wstring keyPath_;
  std::wstring valueName_;
  DWORD type_ = REG_NONE;
  std::vector<unsigned char> bytes_;
  bool existed_ = false;
};

// The pending file-rename list, emptied for the test and restored after it.
class CleanPendingRenames {
 public:
  CleanPendingRenames() : saved_(kSessionManagerKey, kPendingFileRenameValue) { saved_.Remove(); }

  // The strings of the list in order (empty targets included).
  static std::vector<std::wstring> Strings() {
    std::vector<std::wstring> strings;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
      return strings;
    }
    DWORD size = 0;
    if (::RegQueryValueExW(key, kPendingFileRenameValue, nullptr, nullptr, nullptr, &size) ==
        ERROR_SUCCESS) {
      std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
      ::RegQueryValueExW(key, kPendingFileRenameValue, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data.data()), &size);
      size_t chars = size / sizeof(wchar_t);
      // Drop the list's closing terminator.
      if (chars > 0 && data[chars - 1] == L'\0') --chars;
      for (size_t start = 0; start < chars;) {
        std::wstring text(data.data() + start);
        start += text.size() + 1;
        strings.push_back(text);
      }
    }
    ::RegCloseKey(key);
    return strings;
  }

  // Replaces the list with strings (each terminated, then one more zero).
  void Set(const std::vector<std::wstring>& strings) const {
    std::vector<unsigned char> bytes;
    auto put = [&bytes](wchar_t c) {
      bytes.push_back(static_cast<unsigned char>(c & 0xFF));
      bytes.push_back(static_cast<unsigned char>(c >> 8));
    };
    for (const std::wstring& s : strings) {
      for (wchar_t c : s) put(c);
      put(L'\0');
    }
    put(L'\0');
    saved_.Write(REG_MULTI_SZ, bytes);
  }

 private:
  SavedRegistryValue saved_;
};

// "ShutdownTime", set by the test and restored after it.
class ChosenShutdownTime {
 public:
  ChosenShutdownTime() : saved_(kShutdownTimeKey, kShutdownTimeValue) { saved_.Remove(); }
  void Set(const FILETIME& time) const {
    std::vector<unsigned char> bytes(sizeof(time));
    std::memcpy(bytes.data(), &time, sizeof(time));
    saved_.Write(REG_BINARY, bytes);
  }
  void Clear() const { saved_.Remove(); }

 private:
  SavedRegistryValue saved_;
};

inline FILETIME LastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

// time moved by seconds (negative: earlier).
inline FILETIME Shifted(FILETIME time, long long seconds) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  value.QuadPart += static_cast<ULONGLONG>(seconds * 10000000LL);
  return {value.LowPart, value.HighPart};
}

// A fixed global event created by the test (manual reset, not set), gone
// when the test ends.
class HeldEvent {
 public:
  explicit HeldEvent(const wchar_t* name) : event_(::CreateEventW(nullptr, TRUE, FALSE, name)) {}
  ~HeldEvent() {
    if (event_ != nullptr) ::CloseHandle(event_);
  }
  HeldEvent(const HeldEvent&) = delete;
  HeldEvent& operator=(const HeldEvent&) = delete;
  bool IsSet() const { return ::WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }

 private:
  HANDLE event_;
};

}  // namespace reboot_test
