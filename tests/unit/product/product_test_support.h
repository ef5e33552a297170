// Helpers of the product tests: registry keys that clean up after
// themselves, the client agent's folders as the stand-ins give them, and the
// product information files.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "../../../suite/fixturemaker/product_fixture_files.h"
#include "support/hklm_key.h"
#include "support/test_support.h"

namespace product_test {

const wchar_t kAgentKeyPath[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VEXASRVC.EXE";
const wchar_t kScannerKeyPath[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Scanner.exe";

using testing_support::HklmKey;

// A name no other test process uses.
inline std::wstring UniqueName(const wchar_t* what) {
  static unsigned counter = 0;
  return std::wstring(what) + std::to_wstring(::GetCurrentProcessId()) + L"_" +
         std::to_wstring(++counter);
}

inline std::wstring ProdverIni() {
  return testing_support::ProgramFolder() + L"config\\prodver.ini";
}
inline std::wstring AgentIni() { return testing_support::ProgramFolder() + L"config\\agent.ini"; }

// Deletes an INI file that no section is left in.
inline void DeleteIniWhenEmpty(const std::wstring& path) {
  wchar_t names[4] = {};
  if (::GetPrivateProfileSectionNamesW(names, 4, path.c_str()) == 0) ::DeleteFileW(path.c_str());
}

const wchar_t kTestKeysRoot[] = L"SOFTWARE\\VexaProductTests";

// The client agent's App Paths key, mapped by prodver.dll to a key of this
// test's own, whose "Path" names folder (as the agent registers it).
class AgentAppPaths {
 public:
  AgentAppPaths() : key_(std::wstring(kTestKeysRoot) + L"\\" + UniqueName(L"agent")) {
    ::WritePrivateProfileStringW(L"REGISTRY_MAP", kAgentKeyPath, key_.path().c_str(),
                                 ProdverIni().c_str());
  }
  ~AgentAppPaths() {
    ::DeleteFileW(ProdverIni().c_str());
    key_.Remove();
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTestKeysRoot);  // fails while other tests use it
  }
  AgentAppPaths(const AgentAppPaths&) = delete;
  AgentAppPaths& operator=(const AgentAppPaths&) = delete;

  bool SetFolder(const std::wstring& folder) { return key_.SetText(L"Path", folder); }
  HklmKey& key() { return key_; }

 private:
  HklmKey key_;
};

// One 400-byte record of the install-action list as text (up to its first
// zero character).
inline std::vector<std::wstring> ReadActionRecords(const std::wstring& file,
                                                   std::vector<unsigned char>* raw = nullptr) {
  std::vector<unsigned char> bytes = testing_support::ReadBytes(file);
  if (raw != nullptr) *raw = bytes;
  std::vector<std::wstring> lines;
  for (size_t offset = 0; offset + 400 <= bytes.size(); offset += 400) {
    std::wstring line;
    for (size_t i = offset; i < offset + 400; i += 2) {
      wchar_t c = static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
      if (c == L'\0') break;
      line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace product_test
