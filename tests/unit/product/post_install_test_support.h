// Helpers of the post-install tests: an installed protection product (its
// folder registered in App Paths, its product information file, its
// self-protection library and registry key), the client agent's folders,
// doubles that clean up after themselves, and the reboot functions with
// their restart calls recorded instead of made.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "product_test_support.h"
#include "support/test_double.h"
#include "unit/reboot/machine_state.h"
#include "unit/reboot/reboot_test_support.h"

namespace post_install_test {

using product_test::HklmKey;
using test_double::ScopedDouble;
using testing_support::ProgramFolder;
using testing_support::TempFolder;

const wchar_t kProductTag[] = L"Shield";

// The client agent as the install-action list and the status record find it.
class AgentFolders {
 public:
  AgentFolders() {
    std::wstring folder = folder_.path();
    folder.pop_back();
    appPaths_.SetFolder(folder);
    ::WritePrivateProfileStringW(L"FOLDERS", L"rootdir", folder_.path().c_str(),
                                 product_test::AgentIni().c_str());
  }
  ~AgentFolders() { ::DeleteFileW(product_test::AgentIni().c_str()); }
  AgentFolders(const AgentFolders&) = delete;
  AgentFolders& operator=(const AgentFolders&) = delete;

  // The lines of the install-action list, oldest first.
  std::vector<std::wstring> ActionLines() const {
    return product_test::ReadActionRecords(folder_.File(L"InstAct.lst"));
  }
  std::string StatusRecord() const {
    std::vector<unsigned char> bytes = testing_support::ReadBytes(folder_.File(L"INSTSTS.JSON"));
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  TempFolder folder_;
  product_test::AgentAppPaths appPaths_;
};

// An installed product: a folder registered as the scanner's App Paths
// "Path", its scanchk.dat (also in the program folder, which names the
// product key), vexaspi.dll watching the product key, and the key itself
// removed at the end. The suite version is 7.6.0.12.
class InstalledProduct {
 public:
  // company: the company tag; empty for a name of this test's own.
  InstalledProduct(WORD major, WORD minor, const std::wstring& company = std::wstring())
      : scanner_(product_test::kScannerKeyPath),
        company_(company.empty() ? product_test::UniqueName(L"VexaPostInstall") : company),
        companyKey_(L"SOFTWARE\\" + company_),
        productKey_(companyKey_.path() + L"\\" + kProductTag) {
    std::wstring registered = folder_.path();
    registered.pop_back();  // as App Paths values often are
    scanner_.SetText(L"Path", registered);
    const std::vector<unsigned char> scanchk = product_fixture::MakeScanchk(
        testing_support::Narrow(company_), testing_support::Narrow(kProductTag), major, minor);
    product_fixture::WriteFixtureFile(folder_.File(L"scanchk.dat").c_str(), scanchk);
    product_fixture::WriteFixtureFile(ProgramInfoFile().c_str(), scanchk);
    ::CopyFileW((ProgramFolder() + L"vexaspi.dll").c_str(), folder_.File(L"vexaspi.dll").c_str(),
                FALSE);
    SetSelfProtection(L"watchkey", productKey_.path());
    ::WritePrivateProfileStringW(L"SUITE", L"version", L"7.6.0.12",
                                 product_test::ProdverIni().c_str());
  }
  ~InstalledProduct() {
    ::DeleteFileW(ProgramInfoFile().c_str());
    for (const wchar_t* section : {L"PRODUCT", L"SUITE"}) {
      ::WritePrivateProfileStringW(section, nullptr, nullptr, product_test::ProdverIni().c_str());
    }
    product_test::DeleteIniWhenEmpty(product_test::ProdverIni());
  }
  InstalledProduct(const InstalledProduct&) = delete;
  InstalledProduct& operator=(const InstalledProduct&) = delete;

  // With a trailing backslash.
  const std::wstring& folder() const { return folder_.path(); }
  HklmKey& key() { return productKey_; }
  HklmKey& scanner() { return scanner_; }

  // The installed product's version as prodver.dll reports it.
  void SetProductVersion(const wchar_t* version) {
    ::WritePrivateProfileStringW(L"PRODUCT", L"version", version,
                                 product_test::ProdverIni().c_str());
  }
  void SetSuiteVersion(const wchar_t* version) {
    ::WritePrivateProfileStringW(L"SUITE", L"version", version, product_test::ProdverIni().c_str());
  }
  // vexaspi.ini beside the library: refuse=1 error=N, watchkey=...
  void SetSelfProtection(const wchar_t* key, const std::wstring& value) {
    ::WritePrivateProfileStringW(L"SELFPROTECT", key, value.c_str(),
                                 folder_.File(L"vexaspi.ini").c_str());
  }
  // One line per call of the self-protection library, without the pid:
  // "trust CType=absent AdminConsoleVersion=absent".
  std::vector<std::string> TrustCalls() const {
    std::vector<unsigned char> bytes = testing_support::ReadBytes(folder_.File(L"vexaspi.record"));
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> calls;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 2;
      const size_t pid = line.find(" pid=");
      if (pid != std::string::npos) line.erase(pid, line.find(' ', pid + 1) - pid);
      calls.push_back(line);
    }
    return calls;
  }
  // A REG_SZ value of the product key, or "absent".
  std::wstring KeyValue(const wchar_t* name) const {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, productKey_.path().c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
      return L"absent";
    }
    wchar_t value[256] = {};
    DWORD bytes = sizeof value - sizeof(wchar_t);
    LONG result =
        ::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes);
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::wstring(value) : std::wstring(L"absent");
  }

 private:
  static std::wstring ProgramInfoFile() { return ProgramFolder() + L"scanchk.dat"; }

  TempFolder folder_;
  HklmKey scanner_;
  std::wstring company_;
  HklmKey companyKey_;  // removes the product key with it
  HklmKey productKey_;
};

// The reboot functions' machine-wide state and restart calls: the pending
// file-rename list saved and restored, the restart calls recorded, the
// message program a double, and the reboot marker removed at the end.
class RebootStage {
 public:
  RebootStage() : windows_(10, 0, VER_NT_WORKSTATION), rebootUi_(ProgramFolder(), L"REBOOTUI.EXE") {
    ::DeleteFileW(reboot_test::MarkerPath().c_str());
  }
  ~RebootStage() { ::DeleteFileW(reboot_test::MarkerPath().c_str()); }
  RebootStage(const RebootStage&) = delete;
  RebootStage& operator=(const RebootStage&) = delete;

  bool MarkerWritten() const { return testing_support::FileExists(reboot_test::MarkerPath()); }
  // The result the marker holds, or -1 without a marker.
  int MarkedResult() const {
    std::vector<unsigned char> bytes = testing_support::ReadBytes(reboot_test::MarkerPath());
    if (bytes.size() < 38) return -1;
    return bytes[34] | (bytes[35] << 8) | (bytes[36] << 16) | (bytes[37] << 24);
  }
  size_t MessagesShown() const { return rebootUi_.Records().size(); }

 private:
  reboot_test::CleanPendingRenames pending_;
  reboot_test::RecordingRebootSystem system_;
  reboot_test::ActiveConsoleSession session_;
  reboot_test::ChosenWindows windows_;
  ScopedDouble rebootUi_;
};

}  // namespace post_install_test
