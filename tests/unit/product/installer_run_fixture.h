// A setup file for RunCorvaneInstaller: the suite's test double in a folder
// with blanks, leaving its INSTSTS.JSON in a client agent folder of the
// test's own (App Paths mapped by prodver.dll), with the status records going
// to an agent root folder of their own.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "product/installer/installer_run.h"
#include "product_test_support.h"
#include "support/log_capture.h"
#include "support/test_double.h"

namespace installer_test {

using testing_support::LogCapture;
using testing_support::TempFolder;

constexpr DWORD kUntouched = 0xDEADBEEF;

struct RunOutcome {
  DWORD returned;
  DWORD installationResult;
  DWORD errorCode;
};

class InstallerRunTest : public ::testing::Test {
 protected:
  InstallerRunTest() : log_(logFolder_) {}

  void SetUp() override {
    std::wstring agent = agentFolder_.path();
    agent.pop_back();  // registered without a trailing backslash
    ASSERT_TRUE(appPaths_.SetFolder(agent));
    ASSERT_TRUE(::WritePrivateProfileStringW(L"FOLDERS", L"rootdir", rootFolder_.path().c_str(),
                                             product_test::AgentIni().c_str()));
    std::wstring setupFolder = setupFolder_.File(L"setup files\\");
    ASSERT_TRUE(::CreateDirectoryW(setupFolder.c_str(), nullptr));
    setup_ = test_double::InstallDouble(setupFolder, L"setup.exe");
    test_double::SetResultFolder(setup_, agentFolder_.path());
  }
  void TearDown() override {
    ::DeleteFileW(product_test::AgentIni().c_str());
    // The restart marker that results needing a restart leave.
    ::DeleteFileW((testing_support::ProgramFolder() + L"InstRes.LST").c_str());
  }

  RunOutcome Run(const std::wstring& arguments = L"/s") {
    RunOutcome outcome = {kUntouched, kUntouched, kUntouched};
    outcome.returned = RunCorvaneInstaller(setup_.c_str(), arguments.c_str(), kUrl1, kUrl2, 1,
                                           &outcome.installationResult, 1, &outcome.errorCode);
    return outcome;
  }

  // The double's control files of the installation result, and the file.
  void ClearResult() {
    ::DeleteFileW((setup_ + L".ecd").c_str());
    ::DeleteFileW((setup_ + L".inststs").c_str());
    ::DeleteFileW(ResultFile().c_str());
  }
  std::wstring ResultFile() const { return agentFolder_.File(L"INSTSTS.JSON"); }
  std::string StatusRecord() const {
    std::vector<unsigned char> bytes =
        testing_support::ReadBytes(rootFolder_.File(L"INSTSTS.JSON"));
    return std::string(bytes.begin(), bytes.end());
  }

  // The log written since mark (a length of the log text).
  size_t LogMark() const { return log_.Text().size(); }
  std::wstring LogSince(size_t mark) const { return log_.Text().substr(mark); }

  static bool Has(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
  }

  static constexpr const wchar_t* kUrl1 = L"http://first.example/build/";
  static constexpr const wchar_t* kUrl2 = L"http://second.example/build/";

  TempFolder logFolder_;
  LogCapture log_;
  TempFolder agentFolder_;
  TempFolder rootFolder_;
  TempFolder setupFolder_;
  product_test::AgentAppPaths appPaths_;
  std::wstring setup_;
};

}  // namespace installer_test
