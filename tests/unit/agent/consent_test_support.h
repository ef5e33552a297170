// Helpers of the upgrade consent tests: a clock that moves only when the
// code under test sleeps, the product key that scanchk.dat names (with its
// "MaxTimeToUpgrade"), the snooze setting, and the prompt and progress
// programs as test doubles in the program folder.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "agent/consent/msi_service.h"
#include "agent/consent/upgrade_clock.h"
#include "support/hklm_key.h"
#include "support/test_double.h"
#include "support/test_support.h"
#include "unit/product/product_test_support.h"

namespace consent_test {

using testing_support::HklmKey;
using testing_support::ProgramFolder;

// 2026-01-01 10:00:00 UTC in seconds since 1970.
constexpr DWORD kTenOClock = 1767225600 + 10 * 3600;

// A clock of the test's own, in force while it lives: the time stands still
// except when the code under test sleeps, and every sleep is written down.
class FakeClock : public UpgradeClock {
 public:
  explicit FakeClock(DWORD start) : now_(start), scope_(*this) {}

  bool NowSeconds(DWORD* seconds) const override {
    *seconds = now_;
    return true;
  }
  void Sleep(DWORD milliseconds) const override {
    sleeps_.push_back(milliseconds);
    now_ += milliseconds / 1000;
  }

  DWORD now() const { return now_; }
  const std::vector<DWORD>& sleeps() const { return sleeps_; }

 private:
  mutable DWORD now_;
  mutable std::vector<DWORD> sleeps_;
  ScopedUpgradeClock scope_;
};

// The program folder's scanchk.dat naming a product key of this test's own,
// HKLM "SOFTWARE\<unique company>\Upgrade"; both go when the object goes.
class UpgradeProductKey {
 public:
  UpgradeProductKey()
      : company_(product_test::UniqueName(L"VexaConsent")),
        companyKey_(L"SOFTWARE\\" + company_),
        productKey_(companyKey_.path() + L"\\Upgrade") {
    product_fixture::WriteFixtureFile(
        InfoFile().c_str(),
        product_fixture::MakeScanchk(testing_support::Narrow(company_), "Upgrade", 11, 2));
  }
  ~UpgradeProductKey() { ::DeleteFileW(InfoFile().c_str()); }
  UpgradeProductKey(const UpgradeProductKey&) = delete;
  UpgradeProductKey& operator=(const UpgradeProductKey&) = delete;

  const std::wstring& path() const { return productKey_.path(); }

  bool SetDeadline(DWORD seconds) {
    return productKey_.Set(L"MaxTimeToUpgrade", REG_DWORD, &seconds, sizeof seconds);
  }
  void RemoveDeadline() { productKey_.DeleteValue(L"MaxTimeToUpgrade"); }
  HklmKey& key() { return productKey_; }

 private:
  static std::wstring InfoFile() { return ProgramFolder() + L"scanchk.dat"; }

  std::wstring company_;
  HklmKey companyKey_;  // declared first: goes last, with everything under it
  HklmKey productKey_;
};

// "snoozetimes" in config\vexaadv.ini, removed with the file at the end.
class SnoozeSetting {
 public:
  SnoozeSetting() { ::DeleteFileW(File().c_str()); }
  ~SnoozeSetting() { ::DeleteFileW(File().c_str()); }
  SnoozeSetting(const SnoozeSetting&) = delete;
  SnoozeSetting& operator=(const SnoozeSetting&) = delete;

  // null: no setting at all.
  void Set(const wchar_t* snoozeTimes) {
    ::DeleteFileW(File().c_str());
    if (snoozeTimes != nullptr) {
      ::WritePrivateProfileStringW(L"ADMIN_CONSOLE_CLIENT_AGENT_ADV_SECTION", L"snoozetimes",
                                   snoozeTimes, File().c_str());
    }
  }
  static std::wstring File() { return ProgramFolder() + L"config\\vexaadv.ini"; }
};

// A test double in the program folder under name, with its control and
// record files removed before and after.
class ProgramDouble {
 public:
  explicit ProgramDouble(const wchar_t* name)
      : path_(test_double::InstallDouble(ProgramFolder(), name)) {
    Forget();
  }
  // A copy started without a wait must have ended before (see
  // ConsentPromptTest::Run): its file is deleted here.
  ~ProgramDouble() {
    Forget();
    ::DeleteFileW(path_.c_str());
  }
  ProgramDouble(const ProgramDouble&) = delete;
  ProgramDouble& operator=(const ProgramDouble&) = delete;

  const std::wstring& path() const { return path_; }
  void Forget() const {
    for (const wchar_t* suffix : {L".record", L".exitcodes", L".exitcode"}) {
      ::DeleteFileW((path_ + suffix).c_str());
    }
  }
  void Remove() const { ::DeleteFileW(path_.c_str()); }
  std::vector<test_double::Record> Starts() const { return test_double::ReadRecords(path_); }
  std::vector<std::string> CommandLines() const {
    std::vector<std::string> lines;
    for (test_double::Record& record : Starts()) lines.push_back(record["commandline"]);
    return lines;
  }

 private:
  std::wstring path_;
};

inline std::wstring ShortPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH] = {};
  ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  return buffer;
}

// A program of the program folder as the program names it: the folder in
// its short form, the file name as it stands.
inline std::wstring ProgramPath(const wchar_t* name) { return ShortPath(ProgramFolder()) + name; }

// The prompt's command line for deadline.
inline std::string PromptCommandLine(DWORD deadline) {
  return "\"" + testing_support::Narrow(ProgramPath(L"REBOOTUI.EXE")) +
         "\" VEXABLDN=MSG_AUTO_REBOOT_UPGRADE " + std::to_string(deadline);
}

// The installer service asked by the code under test is one that does not
// exist (so: not busy) unless a test names another.
class AbsentInstallerService {
 public:
  AbsentInstallerService()
      : name_(product_test::UniqueName(L"VexaNoInstaller")), scope_(name_.c_str()) {}

 private:
  std::wstring name_;
  ScopedInstallerServiceName scope_;
};

}  // namespace consent_test
