// The client-agent upgrade from a download verified by an earlier run (the
// downloaded flag set, so no server is asked): the consent step with a
// scripted prompt, the old agent (the test double as vexasrvc.exe) and the
// new agent's setup (the test double in the agent's download folder).
// Machine-wide: the upgrade disables and enables the service "Client Agent
// 10.13" through the helper's own pipe (neither is there here).
#include "agent/upgrade/agent_download_install.h"

#include <optional>

#include <gtest/gtest.h>

#include <string>

#include "agent/consent/agent_upgrade_consent.h"
#include "agent/upgrade/agent_upgrade_job.h"
#include "process/guard/guard_name.h"
#include "process/guard/single_instance.h"
#include "run/report/agent_data_items.h"
#include "run/report/client_blob_data.h"
#include "support/test_double.h"
#include "tenant_test_support.h"

using tenant_test::TenantTest;
using test_double::InstallDouble;
using test_double::ReadRecords;
using test_double::WaitForDouble;
using test_double::WaitForRecords;
using testing_support::FileExists;
using testing_support::ProgramFolder;

namespace {

const wchar_t kUrl[] = L"http://127.0.0.1:1/upgrade";
const char kSetupName[] = "agentsetup.exe";
const char kTenantJson[] =
    "{\"tenantId\":\"T-1\",\"groupId\":\"G-1\",\"detectOtherAV\":1,\"keptKey\":\"kept\"}";

struct PromptScript {
  bool goAhead = false;
  int calls = 0;
};
PromptScript g_prompt;

bool ScriptedPrompt(BYTE* goAhead, BYTE) {
  ++g_prompt.calls;
  *goAhead = g_prompt.goAhead ? 1 : 0;
  return g_prompt.goAhead;
}

std::wstring ConfigFile(const wchar_t* name) { return ProgramFolder() + L"config\\" + name; }

class AgentDownloadInstall : public TenantTest {
 protected:
  void SetUp() override {
    TenantTest::SetUp();
    g_prompt = PromptScript();
    prompt_.emplace(&ScriptedPrompt);
    guardName_ = L"vexatest_caupg_" + std::to_wstring(::GetCurrentProcessId());
    guard_.emplace(guardName_.c_str());

    downloadFolder_ = folder_.File(L"agenttemp\\");
    const std::wstring agentIni = ConfigFile(L"agent.ini");
    ASSERT_TRUE(::WritePrivateProfileStringW(L"FOLDERS", L"tempdir", downloadFolder_.c_str(),
                                             agentIni.c_str()));
    // An automatic major upgrade, which asks the user.
    ASSERT_TRUE(
        ::WritePrivateProfileStringW(L"DATA_FOR_UPGRADE", L"upgradetype", L"2", agentIni.c_str()));
    ASSERT_TRUE(
        ::WritePrivateProfileStringW(L"DATA_FOR_UPGRADE", L"autoupgrade", L"1", agentIni.c_str()));
    ASSERT_TRUE(::CreateDirectoryW(downloadFolder_.c_str(), nullptr));
    const DWORD downloaded = 1;
    ASSERT_TRUE(SetClientBlobData(DB_ID_UP_VERSION_DOWNLOADED_FLAG, &downloaded, 4));

    setup_ = InstallDouble(downloadFolder_, L"agentsetup.exe");
    const std::vector<unsigned char> setupBytes = testing_support::ReadBytes(setup_);
    ASSERT_TRUE(testing_support::WriteText(
        downloadFolder_ + L"vexadef.ini",
        std::string("[CLAGNT32]\r\nfilename=") + kSetupName +
            "\r\nfilelength=" + std::to_string(setupBytes.size()) +
            "\r\nchecksum=00000000000000000000000000000000\r\n"
            "[CVAV32]\r\nfilename=CVNTDESK.EXE\r\nfilelength=1\r\nchecksum=00\r\n"));
    StoreJson(ProgramFolder() + L"clagnt.dat", kTenantJson);
    StoreJson(downloadFolder_ + L"clagnt.dat", kTenantJson);
    agent_ = InstallDouble(ProgramFolder(), L"vexasrvc.exe");
  }

  void TearDown() override {
    for (const auto& record : ReadRecords(setup_)) WaitForDouble(record);
    ReleaseKeptGuardForTest();
    guard_.reset();
    prompt_.reset();
    for (const std::wstring& file :
         {agent_, agent_ + L".record", ProgramFolder() + L"clagnt.dat",
          ConfigFile(L"agentstore.ini"), ConfigFile(L"vexaadv.ini"), ConfigFile(L"agent.ini")}) {
      ::DeleteFileW(file.c_str());
    }
    TenantTest::TearDown();
  }

  bool GuardHeld() const { return IsAlreadyRunning(guardName_.c_str()); }

  std::wstring guardName_;
  std::optional<ScopedGuardEventNameForTest> guard_;
  std::optional<ScopedConsentPromptForTest> prompt_;
  std::wstring downloadFolder_;
  std::wstring setup_;
  std::wstring agent_;
};

}  // namespace

// Refused: the job stops before the old agent, without an error code, and
// the guard stays held until the process ends.
TEST_F(AgentDownloadInstall, RefusedConsentKeepsTheGuardAndLeavesTheOldAgentAlone) {
  BYTE agentStopped = 7;
  DWORD code = 0;

  EXPECT_FALSE(DownloadAndInstallCA(kUrl, kUrl, &agentStopped, &code, 3));

  EXPECT_EQ(1, g_prompt.calls);
  EXPECT_EQ(0u, code) << "no download was tried and no code set";
  EXPECT_EQ(0, agentStopped);
  EXPECT_TRUE(GuardHeld());
  ReleaseKeptGuardForTest();
  EXPECT_FALSE(GuardHeld());
  EXPECT_TRUE(ReadRecords(agent_).empty()) << "the old agent was not stopped";
  EXPECT_TRUE(ReadRecords(setup_).empty());
  // The tenant configuration was prepared before the user was asked.
  EXPECT_EQ(0, LoadJson(downloadFolder_ + L"clagnt.dat")["detectOtherAV"].asInt());
  EXPECT_TRUE(log_.Contains(L"Failed to launch the consent prompt."));
}

// Given: the old agent is stopped, the setup started silently from the
// download folder, the consent remembered and the guard released.
TEST_F(AgentDownloadInstall, ConsentGivenStopsTheOldAgentAndStartsTheSetup) {
  g_prompt.goAhead = true;
  BYTE agentStopped = 0;
  DWORD code = 0;

  EXPECT_TRUE(DownloadAndInstallCA(kUrl, kUrl, &agentStopped, &code, 3));

  EXPECT_EQ(0u, code);
  EXPECT_EQ(1, agentStopped);
  const auto stops = ReadRecords(agent_);
  ASSERT_EQ(1u, stops.size());
  EXPECT_EQ(" -stop", stops[0].at("commandline"));
  const auto setups = WaitForRecords(setup_, 1);
  ASSERT_EQ(1u, setups.size());
  EXPECT_EQ("\"" + testing_support::Narrow(setup_) + "\" /silent", setups[0].at("commandline"));
  wchar_t stored[16] = {};
  ::GetPrivateProfileStringW(L"DATA_FOR_UPGRADE", L"autoupgrade", L"", stored, 16,
                             ConfigFile(L"agent.ini").c_str());
  EXPECT_STREQ(L"2", stored);
  EXPECT_FALSE(GuardHeld());
  EXPECT_TRUE(log_.Contains(L"EnableorDisableCurrentVersionCAService failed for OP_SVC_DISABLE"));
}

// The job around it: a refused consent is a failure with code 0; the old
// agent, never stopped, is not started, and no minor-upgrade mark is left.
TEST_F(AgentDownloadInstall, RefusedConsentFailsTheJobWithoutStartingTheOldAgent) {
  DWORD code = 0;

  EXPECT_FALSE(RunAgentUpgradeJob(kUrl, kUrl, 3, &code));

  EXPECT_EQ(0u, code);
  EXPECT_TRUE(ReadRecords(agent_).empty());
  EXPECT_FALSE(FileExists(ConfigFile(L"vexaadv.ini")));
  EXPECT_TRUE(log_.Contains(L"DownloadAndInstallCA failed for new client agent with error : (0)."));
  EXPECT_TRUE(log_.Contains(L"EnableorDisableCurrentVersionCAService failed for OP_SVC_ENABLE"));
}

// The setup cannot be started (it is gone): 573 after the old agent was
// stopped, which the job then starts again.
TEST_F(AgentDownloadInstall, SetupThatCannotStartBringsTheOldAgentBack) {
  g_prompt.goAhead = true;
  ASSERT_TRUE(::DeleteFileW(setup_.c_str()));
  DWORD code = 0;

  EXPECT_FALSE(RunAgentUpgradeJob(kUrl, kUrl, 3, &code));

  EXPECT_EQ(573u, code);
  const auto runs = ReadRecords(agent_);
  ASSERT_EQ(2u, runs.size());
  EXPECT_EQ(" -stop", runs[0].at("commandline"));
  wchar_t shortAgent[MAX_PATH] = {};  // the program folder as the program knows it
  ASSERT_NE(0u, ::GetShortPathNameW(agent_.c_str(), shortAgent, MAX_PATH));
  EXPECT_EQ("\"" + testing_support::Narrow(shortAgent) + "\" -start", runs[1].at("commandline"));
  EXPECT_FALSE(GuardHeld());
  EXPECT_TRUE(log_.Contains(L"ExecFile failed, Fallback to psshellexec"));
  EXPECT_TRUE(log_.Contains(L"PsShellExecFile failed, Critical : "));
  EXPECT_TRUE(log_.Contains(L"ExecFile successful. Client Agent started successfully."));
}

// A copy of "clagnt.dat" that an earlier run left in the download folder
// (one that could not be prepared, or one with settings the agent has since
// changed) is replaced by the installed agent's file: the upgrade prepares
// from the agent's current settings and goes on to ask the user.
TEST_F(AgentDownloadInstall, DownloadedRunTakesTheTenantConfigurationFromTheInstalledAgent) {
  const struct {
    const char* name;
    const char* leftBehind;  // stored as it stands, not sealed
    bool sealed;
  } cases[] = {
      {"unreadable", "this is no tenant configuration\r\n", false},
      {"stale settings", "{\"tenantId\":\"T-OLD\",\"groupId\":\"G-OLD\",\"detectOtherAV\":1}",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring copy = downloadFolder_ + L"clagnt.dat";
    if (c.sealed) {
      StoreJson(copy, c.leftBehind);
    } else {
      ASSERT_TRUE(testing_support::WriteText(copy, c.leftBehind));
    }
    g_prompt = PromptScript();
    BYTE agentStopped = 0;
    DWORD code = 0;

    EXPECT_FALSE(DownloadAndInstallCA(kUrl, kUrl, &agentStopped, &code, 3));

    EXPECT_EQ(0u, code) << "prepared: no 573";
    EXPECT_EQ(1, g_prompt.calls);
    for (const std::wstring& path : {copy, ProgramFolder() + L"clagnt.dat"}) {
      const Json::Value tenant = LoadJson(path);
      EXPECT_EQ("T-1", tenant["tenantId"].asString());
      EXPECT_EQ("G-1", tenant["groupId"].asString());
      EXPECT_EQ("kept", tenant["keptKey"].asString());
      EXPECT_EQ(0, tenant["detectOtherAV"].asInt());
    }
    ReleaseKeptGuardForTest();
    StoreJson(ProgramFolder() + L"clagnt.dat", kTenantJson);
  }
}
