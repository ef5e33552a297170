// TakeAction: what follows each installation result. The scanner's App
// Paths key, the pending file-rename list and the on-line window's title
// are machine-wide: these tests never run at the same time as each other.
#include "product/post_install/post_install.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "platform/product_info_file.h"
#include "post_install_test_support.h"
#include "product/post_install/product_key.h"
#include "product/post_install/product_removal.h"
#include "support/log_capture.h"

using namespace post_install_test;
using test_double::Record;
using testing_support::LogCapture;
using testing_support::Narrow;
using testing_support::ProgramFolder;
using testing_support::TempFolder;

namespace {

const wchar_t kUrl1[] = L"http://127.0.0.1:1/build";
const wchar_t kUrl2[] = L"http://127.0.0.1:1/other";

// The texts of the install-action lines, without time stamps and line ends.
std::vector<std::string> ActionTexts(const AgentFolders& agent) {
  std::vector<std::string> texts;
  for (const std::wstring& line : agent.ActionLines()) {
    std::wstring text = line.substr(line.find(L']') + 1);
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0)
      text.resize(text.size() - 2);
    texts.push_back(Narrow(text));
  }
  return texts;
}

std::string ShortFolder(const std::wstring& folder) {
  return Narrow(reboot_test::ShortPath(folder));
}

class TakeActionTest : public ::testing::Test {
 protected:
  TakeActionTest() : log_(logFolder_) {}

  bool Take(DWORD result, DWORD* code, BYTE downloaded = 0) {
    *code = 0;
    return TakeAction(result, kUrl1, kUrl2, downloaded, code);
  }

  TempFolder logFolder_;
  LogCapture log_;
  AgentFolders agent_;
};

TEST_F(TakeActionTest, InstalledProductIsMarkedUnderTrustAndTheAgentRestarted) {
  InstalledProduct product(12, 5);
  ScopedDouble agentService(ProgramFolder(), L"vexasrvc.exe");
  DWORD code = 0;
  EXPECT_TRUE(Take(INSTALL_RESULT_INSTALLED, &code));
  EXPECT_EQ(TAKEACTION_INSTALLED, code);
  EXPECT_EQ(L"4", product.KeyValue(L"CType"));
  EXPECT_EQ(L"7.6.0.12", product.KeyValue(L"AdminConsoleVersion"));
  // Both values were written between the grant and the revocation.
  EXPECT_EQ((std::vector<std::string>{"trust CType=absent AdminConsoleVersion=absent",
                                      "untrust CType=4 AdminConsoleVersion=7.6.0.12"}),
            product.TrustCalls());
  std::vector<Record> restarts = agentService.Records();
  ASSERT_EQ(1u, restarts.size());
  EXPECT_EQ("\"" + ShortFolder(ProgramFolder()) + "vexasrvc.exe\" -restart",
            restarts[0]["commandline"]);
  EXPECT_EQ("0", restarts[0]["showwindow"]);
  EXPECT_EQ(std::vector<std::string>{"Shield Installation Successful."}, ActionTexts(agent_));
}

TEST_F(TakeActionTest, InstalledButAgentNotRestartedStillSucceeds) {
  InstalledProduct product(12, 5);  // no vexasrvc.exe in the program folder
  DWORD code = 0;
  EXPECT_TRUE(Take(INSTALL_RESULT_INSTALLED, &code));
  EXPECT_EQ(TAKEACTION_INSTALLED_AGENT_NOT_RESTARTED, code);
  EXPECT_EQ(L"7.6.0.12", product.KeyValue(L"AdminConsoleVersion"));
  EXPECT_TRUE(log_.Contains(L"ExecFile Failed. Failed to restart Client Agent."));
}

TEST_F(TakeActionTest, InstalledWithUnwritableKeyGives561AndAStatusRecord) {
  // A key name longer than the registry allows: the CType write fails.
  InstalledProduct product(12, 5, std::wstring(300, L'k'));
  ScopedDouble agentService(ProgramFolder(), L"vexasrvc.exe");
  DWORD code = 0;
  EXPECT_FALSE(Take(INSTALL_RESULT_INSTALLED, &code));
  EXPECT_EQ(TAKEACTION_KEY_WRITE_FAILED, code);
  EXPECT_NE(std::string::npos, agent_.StatusRecord().find("\"ecd\":561"));
  EXPECT_NE(std::string::npos, agent_.StatusRecord().find("\"dtl\":\"avisdtl201\""));
  EXPECT_TRUE(log_.Contains(L"SetRegistryEntry for Ctype failed."));
  // One key write only: "AdminConsoleVersion" was never tried.
  const std::wstring text = log_.Text();
  size_t writes = 0;
  for (size_t at = text.find(L"AV registry path is"); at != std::wstring::npos;
       at = text.find(L"AV registry path is", at + 1)) {
    ++writes;
  }
  EXPECT_EQ(1u, writes);
  EXPECT_EQ(2u, product.TrustCalls().size()) << "trusted, then untrusted";
  EXPECT_TRUE(agentService.Records().empty());
}

// The product key's writes with "AdminConsoleVersion" refused, the others
// made.
LONG WINAPI RefuseAdminConsoleVersion(HKEY key, LPCWSTR name, DWORD reserved, DWORD type,
                                      const BYTE* data, DWORD bytes) {
  if (std::wcscmp(name, L"AdminConsoleVersion") == 0) return ERROR_ACCESS_DENIED;
  return ::RegSetValueExW(key, name, reserved, type, data, bytes);
}

// Result 1 with "CType" written but the suite version not: it cannot be
// read, or its write is refused. 561 and a failure, with trust revoked, no
// "Installation Successful." and no agent restart.
TEST_F(TakeActionTest, InstalledWithoutTheSuiteVersionMarkGives561) {
  struct Case {
    const char* name;
    bool versionReadable;
    const wchar_t* logged;
  };
  const Case cases[] = {
      {"no suite version", false, L"GetVersionString failed."},
      {"write refused", true, L"SetRegistryEntry for Admncon failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder logFolder;
    LogCapture log(logFolder);
    AgentFolders agent;
    InstalledProduct product(12, 5);
    ScopedDouble agentService(ProgramFolder(), L"vexasrvc.exe");
    std::optional<ScopedRegSetValueForTest> refusal;
    if (c.versionReadable) {
      refusal.emplace(&RefuseAdminConsoleVersion);
    } else {
      product.SetSuiteVersion(nullptr);
    }

    DWORD code = 0;
    EXPECT_FALSE(Take(INSTALL_RESULT_INSTALLED, &code));
    EXPECT_EQ(TAKEACTION_KEY_WRITE_FAILED, code);
    EXPECT_TRUE(log.Contains(c.logged));
    if (c.versionReadable) {
      EXPECT_TRUE(log.Contains(L"RegSetValueEx failed - errorMsg(5)."));
    }
    EXPECT_EQ((std::vector<std::string>{"trust CType=absent AdminConsoleVersion=absent",
                                        "untrust CType=4 AdminConsoleVersion=absent"}),
              product.TrustCalls());
    EXPECT_TRUE(agentService.Records().empty());
    EXPECT_TRUE(ActionTexts(agent).empty());
    // The agent reads the failure, not the installer's "ecd" 1.
    EXPECT_NE(std::string::npos, agent.StatusRecord().find("\"ecd\":561"));
    EXPECT_NE(std::string::npos, agent.StatusRecord().find("\"dtl\":\"avisdtl201\""));
  }
}

TEST_F(TakeActionTest, ManagedProductGetsItsMissingVersionMark) {
  InstalledProduct product(10, 2);
  ASSERT_TRUE(product.key().SetText(L"CType", L"4"));
  product.SetProductVersion(L"10.2");
  const std::wstring msiconf = ProgramFolder() + L"MSICONF.DAT";
  ASSERT_TRUE(
      product_fixture::WriteFixtureFile(msiconf.c_str(), product_fixture::MakeMsiconf(10, 2)));
  ResetProductInfoCheckForTest();
  RebootStage reboot;

  DWORD code = 0;
  EXPECT_TRUE(Take(INSTALL_RESULT_OTHER_EDITION_MAYBE, &code));
  EXPECT_EQ(TAKEACTION_ALREADY_MANAGED, code);
  EXPECT_EQ(L"10.2", product.KeyValue(L"AdminConsoleVersion"));
  EXPECT_EQ((std::vector<std::string>{"trust CType=4 AdminConsoleVersion=absent",
                                      "untrust CType=4 AdminConsoleVersion=10.2"}),
            product.TrustCalls());
  EXPECT_FALSE(reboot.MarkerWritten());
  EXPECT_TRUE(ActionTexts(agent_).empty());

  // Fully marked: nothing is written and nobody is asked for trust.
  EXPECT_TRUE(Take(INSTALL_RESULT_OTHER_EDITION_134, &code));
  EXPECT_EQ(TAKEACTION_ALREADY_MANAGED, code);
  EXPECT_EQ(2u, product.TrustCalls().size());
  ::DeleteFileW(msiconf.c_str());
  ResetProductInfoCheckForTest();
}

// Results that end in a restart marking or a failure without removing anything.
TEST_F(TakeActionTest, ResultsWithoutRemoval) {
  struct Case {
    DWORD result;
    DWORD code;
    std::vector<std::string> actions;
    int markedResult;  // -1: no marker
  };
  const Case cases[] = {
      {INSTALL_RESULT_REBOOT_REQUIRED, TAKEACTION_REBOOT_REQUIRED, {}, 110},
      {INSTALL_RESULT_SETUP_CORRUPT,
       TAKEACTION_SETUP_CORRUPT,
       {"Setup file is corrupt.", "Shield Installation Failed."},
       -1},
      {INSTALL_RESULT_FAILED_REBOOT,
       TAKEACTION_FAILED_REBOOT,
       {"Shield Installation Failed.", "Reboot Required."},
       126},
      {INSTALL_RESULT_SELF_PROTECTION_REBOOT,
       TAKEACTION_SELF_PROTECTION_REBOOT,
       {"Reboot required. Self Protection is running."},
       138},
      {2, TAKEACTION_UNKNOWN_RESULT, {"Shield Installation Failed."}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    AgentFolders agent;
    InstalledProduct product(12, 5);
    RebootStage reboot;
    DWORD code = 0;
    EXPECT_FALSE(Take(c.result, &code));
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(c.actions, ActionTexts(agent));
    EXPECT_EQ(c.markedResult, reboot.MarkedResult());
    EXPECT_TRUE(product.TrustCalls().empty());
    EXPECT_EQ(L"absent", product.KeyValue(L"CType"));
  }
  EXPECT_TRUE(log_.Contains(L"Other Installation Error."));
}

TEST_F(TakeActionTest, MissingArgumentsAreRefused) {
  DWORD code = 7;
  EXPECT_FALSE(TakeAction(INSTALL_RESULT_INSTALLED, nullptr, kUrl2, 0, &code));
  EXPECT_FALSE(TakeAction(INSTALL_RESULT_INSTALLED, kUrl1, nullptr, 0, &code));
  EXPECT_FALSE(TakeAction(INSTALL_RESULT_INSTALLED, kUrl1, kUrl2, 0, nullptr));
  EXPECT_EQ(7u, code);
  EXPECT_TRUE(log_.Contains(L"Invalid Parameters."));
}

// The product's on-line window, started from a folder of the test's own.
class OnlineWindow {
 public:
  OnlineWindow()
      : program_(folder_.path(), L"vexaonline.exe", ProgramFolder() + L"vexaonline.exe") {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    std::wstring commandLine = L"\"" + program_.path() + L"\"";
    if (::CreateProcessW(program_.path().c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                         nullptr, nullptr, &startup, &info)) {
      process_ = info.hProcess;
      ::CloseHandle(info.hThread);
    }
    // The first window of a fresh prefix also brings up Wine's desktop
    // process, which takes a while on a loaded machine.
    const ULONGLONG deadline = ::GetTickCount64() + 60000;
    while (::FindWindowW(nullptr, kOnlineWindowTitle) == nullptr && ::GetTickCount64() < deadline) {
      ::Sleep(25);
    }
  }
  ~OnlineWindow() {
    if (process_ == nullptr) return;
    if (::WaitForSingleObject(process_, 5000) != WAIT_OBJECT_0) ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, 5000);
    ::CloseHandle(process_);
  }
  OnlineWindow(const OnlineWindow&) = delete;
  OnlineWindow& operator=(const OnlineWindow&) = delete;

  bool Shown() const { return ::FindWindowW(nullptr, kOnlineWindowTitle) != nullptr; }
  bool Ended() const { return ::WaitForSingleObject(process_, 5000) == WAIT_OBJECT_0; }
  // The close messages the window received.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    std::vector<unsigned char> bytes = testing_support::ReadBytes(program_.path() + L".record");
    std::string text(bytes.begin(), bytes.end());
    for (size_t at = text.find("message="); at != std::string::npos;
         at = text.find("message=", at + 1)) {
      messages.push_back(text.substr(at, text.find("\r\n", at) - at));
    }
    return messages;
  }

 private:
  TempFolder folder_;
  ScopedDouble program_;
  HANDLE process_ = nullptr;
};

// Another edition is removed: its window closed, its service removed, its
// uninstaller and the suite's cleaner run; a restart is then required.
TEST_F(TakeActionTest, OtherEditionIsRemovedAndARestartRequired) {
  struct Case {
    DWORD result;
    bool saysNotOfSuite;
  };
  for (const Case& c :
       {Case{INSTALL_RESULT_OTHER_EDITION_MAYBE, true},
        Case{INSTALL_RESULT_OTHER_EDITION_134, true}, Case{INSTALL_RESULT_OTHER_EDITION, false}}) {
    SCOPED_TRACE(c.result);
    TempFolder logFolder;
    LogCapture log(logFolder);
    AgentFolders agent;
    InstalledProduct product(11, 0);
    product.SetProductVersion(L"11.0");  // the product key has no CType: not the suite's
    RebootStage reboot;
    OnlineWindow window;
    ASSERT_TRUE(window.Shown()) << "the on-line window did not appear";
    ScopedDouble onlineService(product.folder(), L"ONLNSVC.EXE");
    ScopedDouble uninstaller(product.folder(), L"UNINST.EXE");
    ScopedDouble cleaner(ProgramFolder(), L"clean.exe", testing_support::Widen(VEXA_SIGNED_DOUBLE));

    DWORD code = 0;
    EXPECT_FALSE(Take(c.result, &code));
    EXPECT_EQ(TAKEACTION_OTHER_EDITION_REMOVED, code);

    EXPECT_EQ(std::vector<std::string>{"message=1078"}, window.Messages());
    EXPECT_TRUE(window.Ended());
    std::vector<Record> removals = onlineService.Records();
    ASSERT_EQ(1u, removals.size());
    EXPECT_EQ("\"" + Narrow(product.folder()) + "ONLNSVC.EXE\" -remove",
              removals[0]["commandline"]);
    std::vector<Record> uninstalls = uninstaller.Records();
    ASSERT_EQ(1u, uninstalls.size());
    EXPECT_EQ("\"" + Narrow(product.folder()) + "UNINST.EXE\" -s", uninstalls[0]["commandline"]);
    std::vector<Record> cleans = cleaner.Records();
    ASSERT_EQ(1u, cleans.size());
    EXPECT_EQ("\"" + ShortFolder(ProgramFolder()) + "clean.exe\" /silent",
              cleans[0]["commandline"]);

    EXPECT_EQ((std::vector<std::string>{"UnInstallation call successful.", "Calling CVClean.",
                                        "Reboot Required."}),
              ActionTexts(agent));
    EXPECT_EQ(static_cast<int>(c.result), reboot.MarkedResult());
    EXPECT_EQ(1u, reboot.MessagesShown());
    EXPECT_EQ(c.saysNotOfSuite, log.Contains(L"AV is not of TDM."));
  }
}

// Nothing of the removal is there: no window, no service program, no
// uninstaller, no cleaner. Each failure is logged; the outcome stays.
TEST_F(TakeActionTest, RemovalFailuresDoNotChangeTheOutcome) {
  InstalledProduct product(11, 0);
  RebootStage reboot;
  DWORD code = 0;
  EXPECT_FALSE(Take(INSTALL_RESULT_OTHER_EDITION, &code));
  EXPECT_EQ(TAKEACTION_OTHER_EDITION_REMOVED, code);
  EXPECT_EQ((std::vector<std::string>{"UnInstalling Previous version failed.", "Calling CVClean.",
                                      "Reboot Required."}),
            ActionTexts(agent_));
  EXPECT_EQ(106, reboot.MarkedResult());
  for (const wchar_t* logged : {L"Window not found.", L"ExecFile failed.",
                                L"LaunchUnInstall failed.", L"cvclean.exe file not found."}) {
    EXPECT_TRUE(log_.Contains(logged)) << Narrow(logged);
  }
}

// Result 109 asks for the restart prompt once per marker.
TEST_F(TakeActionTest, FailedUninstallationPromptsOnlyOnce) {
  InstalledProduct product(11, 0);
  RebootStage reboot;
  ScopedDouble uninstaller(product.folder(), L"UNINST.EXE");

  DWORD code = 0;
  EXPECT_FALSE(Take(INSTALL_RESULT_UNINSTALL_FAILED, &code));
  EXPECT_EQ(TAKEACTION_OTHER_EDITION_REMOVED, code);
  EXPECT_EQ(INSTALL_RESULT_UNINSTALL_FAILED, static_cast<DWORD>(reboot.MarkedResult()));
  EXPECT_EQ(1u, reboot.MessagesShown());

  // The prompt was shown for this marker: no new marking, no new message,
  // but the install actions are written again.
  const DWORD shown = 1;
  ASSERT_TRUE(testing_support::WriteBytes(
      reboot_test::MarkerPath(), reboot_test::MarkerBytes(L"Reboot Required.", 110, &shown)));
  EXPECT_FALSE(Take(INSTALL_RESULT_UNINSTALL_FAILED, &code));
  EXPECT_EQ(TAKEACTION_OTHER_EDITION_REMOVED, code);
  EXPECT_EQ(110, reboot.MarkedResult());
  EXPECT_EQ(1u, reboot.MessagesShown());
  const std::vector<std::string> actions = ActionTexts(agent_);
  ASSERT_EQ(6u, actions.size());
  EXPECT_EQ("Calling CVClean.", actions[4]);
  EXPECT_EQ("Reboot Required.", actions[5]);
  EXPECT_EQ(2u, uninstaller.Records().size());
}

}  // namespace
