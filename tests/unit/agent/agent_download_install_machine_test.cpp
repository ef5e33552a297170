// The client-agent upgrade from a download verified by an earlier run (the
// downloaded flag set, so no server is asked while the setup passes its
// checks again): the consent step with a scripted prompt, the old agent (the
// test double as vexasrvc.exe), the new agent's setup (the signed test
// double in the agent's download folder), its checks and the signature gate,
// and the packages fetched again from a loopback server when it fails them.
// Machine-wide: the upgrade disables and enables the service "Client Agent
// 10.13" through the helper's own pipe (neither is there here).
#include "agent/upgrade/agent_download_install.h"

#include <optional>

#include <gtest/gtest.h>

#include <string>

#include "agent/consent/agent_upgrade_consent.h"
#include "agent/upgrade/agent_upgrade_job.h"
#include "loopback_server.h"
#include "process/guard/guard_name.h"
#include "process/guard/single_instance.h"
#include "run/report/agent_data_items.h"
#include "run/report/client_blob_data.h"
#include "support/signed_program.h"
#include "support/test_double.h"
#include "tenant_test_support.h"

using agent_test::LoopbackServer;
using signed_program::Program;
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

std::string Text(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// vexadef.ini naming the setup and a second package, each described exactly.
std::string UpgradeManifest(const std::vector<unsigned char>& setup, const char* packageName,
                            const std::vector<unsigned char>& package) {
  return std::string("[CLAGNT32]\r\nfilename=") + kSetupName +
         "\r\nfilelength=" + std::to_string(setup.size()) +
         "\r\nchecksum=" + signed_program::Md5Text(setup) +
         "\r\n[CVAV32]\r\nfilename=" + packageName +
         "\r\nfilelength=" + std::to_string(package.size()) +
         "\r\nchecksum=" + signed_program::Md5Text(package) + "\r\n";
}

// An ordinary package (not the product's, whose name would send it to the
// product's folder), fetched into the agent's download folder.
const char kPackageName[] = "cvav.exe";
const std::vector<unsigned char> kPackage(300, 'p');

// Item 54, or 0xFFFFFFFF when it is not stored.
DWORD DownloadedFlag() {
  DWORD flag = 0;
  return GetClientBlobData(DB_ID_UP_VERSION_DOWNLOADED_FLAG, &flag, sizeof flag) ? flag
                                                                                 : 0xFFFFFFFF;
}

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

    setup_ = downloadFolder_ + L"agentsetup.exe";
    manifest_ = downloadFolder_ + L"vexadef.ini";
    PlaceSetup(signed_program::Bytes(Program::kSigned));
    StoreJson(ProgramFolder() + L"clagnt.dat", kTenantJson);
    StoreJson(downloadFolder_ + L"clagnt.dat", kTenantJson);
    agent_ = InstallDouble(ProgramFolder(), L"vexasrvc.exe");
  }

  void TearDown() override {
    for (const auto& record : ReadRecords(setup_)) WaitForDouble(record);
    // The download library's work folder, made by downloads.
    testing_support::RemoveTree(ProgramFolder() + L"temp");
    ReleaseKeptGuardForTest();
    guard_.reset();
    prompt_.reset();
    for (const std::wstring& file :
         {agent_, agent_ + L".record", agent_ + L".tryopen", ProgramFolder() + L"clagnt.dat",
          ConfigFile(L"agentstore.ini"), ConfigFile(L"vexaadv.ini"), ConfigFile(L"agent.ini")}) {
      ::DeleteFileW(file.c_str());
    }
    TenantTest::TearDown();
  }

  bool GuardHeld() const { return IsAlreadyRunning(guardName_.c_str()); }

  // The earlier download's setup and the manifest that describes it (with a
  // product package that an upgrade asking the user would not fetch).
  void PlaceSetup(const std::vector<unsigned char>& bytes) {
    ASSERT_TRUE(testing_support::WriteBytes(setup_, bytes));
    ASSERT_TRUE(testing_support::WriteText(
        manifest_, std::string("[CLAGNT32]\r\nfilename=") + kSetupName +
                       "\r\nfilelength=" + std::to_string(bytes.size()) +
                       "\r\nchecksum=" + signed_program::Md5Text(bytes) +
                       "\r\n[CVAV32]\r\nfilename=CVNTDESK.EXE\r\nfilelength=1\r\nchecksum=00\r\n"));
  }

  // The upgrade on the loopback server: manifest, the setup and a package.
  static std::wstring Publish(LoopbackServer* server, const std::vector<unsigned char>& setup) {
    server->Add("/up/vexadef.ini", UpgradeManifest(setup, kPackageName, kPackage));
    server->Add(std::string("/up/") + kSetupName, Text(setup));
    server->Add(std::string("/up/") + kPackageName, Text(kPackage));
    return server->Url(L"up");
  }

  std::wstring guardName_;
  std::optional<ScopedGuardEventNameForTest> guard_;
  std::optional<ScopedConsentPromptForTest> prompt_;
  std::wstring downloadFolder_;
  std::wstring setup_;
  std::wstring manifest_;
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
// The setup, checked again and through the signature gate, is held until it
// has started: the old agent's stop, which runs in between, cannot open it
// for writing.
TEST_F(AgentDownloadInstall, ConsentGivenStopsTheOldAgentAndStartsTheSetup) {
  g_prompt.goAhead = true;
  test_double::SetTryOpen(agent_, setup_);
  BYTE agentStopped = 0;
  DWORD code = 0;

  EXPECT_TRUE(DownloadAndInstallCA(kUrl, kUrl, &agentStopped, &code, 3));

  EXPECT_EQ(0u, code);
  EXPECT_EQ(1, agentStopped);
  const auto stops = ReadRecords(agent_);
  ASSERT_EQ(1u, stops.size());
  EXPECT_EQ(" -stop", stops[0].at("commandline"));
  EXPECT_EQ("32", stops[0].at("tryopen")) << "the setup is held while the old agent stops";
  EXPECT_TRUE(log_.Contains(L"(" + setup_ + L") may run: signed by a trusted signer."));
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

// The setup cannot be started (it verifies, and in audit mode passes the
// gate unsigned, but is no program): 573 after the old agent was stopped,
// which the job then starts again.
TEST_F(AgentDownloadInstall, SetupThatCannotStartBringsTheOldAgentBack) {
  g_prompt.goAhead = true;
  signed_program::TestSignaturePolicy policy;
  ASSERT_TRUE(policy.Audit());
  PlaceSetup(std::vector<unsigned char>(4096, 'N'));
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

// Downloaded flag set: the setup of the earlier download is held and checked
// again (length, MD5, signature) before anything else. One that fails is
// deleted with the other package and the manifest, item 54 cleared, and the
// packages fetched, checked and the setup started as in a first run.
TEST_F(AgentDownloadInstall, DownloadedSetupThatFailsItsChecksIsDownloadedAgain) {
  LoopbackServer server;
  ASSERT_TRUE(server.ready());
  const std::vector<unsigned char> signedBytes = signed_program::Bytes(Program::kSigned);
  std::vector<unsigned char> changed = signedBytes;
  changed[changed.size() / 2] ^= 0x01;  // same length, other content
  struct Case {
    const char* name;
    std::vector<unsigned char> local;  // with a manifest describing it; empty: gone
    bool changedAfterwards;            // the manifest describes the signed setup instead
    DWORD failure;                     // 0: used as it is
  };
  const Case cases[] = {
      {"unchanged", signedBytes, false, 0},
      {"changed on the disk", changed, true, 607},
      {"replaced with its manifest by an unsigned program",
       signed_program::Bytes(Program::kUnsigned), false, 607},
      {"gone", {}, false, 602},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring url = Publish(&server, signedBytes);
    const std::wstring package = downloadFolder_ + testing_support::Widen(kPackageName);
    ASSERT_TRUE(testing_support::WriteBytes(package, kPackage));
    PlaceSetup(c.changedAfterwards ? signedBytes : c.local);
    ASSERT_TRUE(testing_support::WriteBytes(setup_, c.local));
    if (c.local.empty()) ::DeleteFileW(setup_.c_str());
    const DWORD downloaded = 1;
    ASSERT_TRUE(SetClientBlobData(DB_ID_UP_VERSION_DOWNLOADED_FLAG, &downloaded, 4));
    g_prompt = PromptScript();
    g_prompt.goAhead = true;
    const size_t requestsBefore = server.Requests().size();
    log_.Clear();
    BYTE agentStopped = 0;
    DWORD code = 0;

    EXPECT_TRUE(DownloadAndInstallCA(url.c_str(), url.c_str(), &agentStopped, &code, 3));

    EXPECT_EQ(0u, code);
    const bool fetched = c.failure != 0;
    EXPECT_EQ(fetched ? 3u : 0u, server.Requests().size() - requestsBefore);
    EXPECT_EQ(fetched, log_.Contains(std::wstring(L"Downloaded setup (agentsetup.exe) failed "
                                                  L"its checks (") +
                                     std::to_wstring(c.failure) + L"): downloading again."))
        << testing_support::Narrow(log_.Text());
    EXPECT_EQ(signedBytes, testing_support::ReadBytes(setup_));
    EXPECT_EQ(1u, DownloadedFlag());
    EXPECT_EQ(1, agentStopped);
    const auto setups = WaitForRecords(setup_, 1);
    ASSERT_EQ(1u, setups.size());
    WaitForDouble(setups[0]);
    for (const std::wstring& file : {setup_ + L".record", agent_ + L".record", package}) {
      ::DeleteFileW(file.c_str());
    }
  }
}

// When the fresh download fails as well, the job fails with the download's
// code before the old agent is touched: the setup, the other package and the
// manifest are gone, item 54 is cleared, the tenant configuration stays.
TEST_F(AgentDownloadInstall, DownloadedSetupThatFailsWithNothingOnTheServerLeavesNoPackages) {
  LoopbackServer server;
  ASSERT_TRUE(server.ready());
  std::vector<unsigned char> changed = signed_program::Bytes(Program::kSigned);
  changed[changed.size() / 2] ^= 0x01;
  PlaceSetup(signed_program::Bytes(Program::kSigned));
  ASSERT_TRUE(testing_support::WriteBytes(setup_, changed));
  const std::wstring url = server.Url(L"empty");
  BYTE agentStopped = 0;
  DWORD code = 0;

  EXPECT_FALSE(DownloadAndInstallCA(url.c_str(), url.c_str(), &agentStopped, &code, 3));

  EXPECT_EQ(581u, code);
  EXPECT_EQ(0u, DownloadedFlag());
  EXPECT_FALSE(FileExists(setup_));
  EXPECT_FALSE(FileExists(manifest_));
  EXPECT_TRUE(FileExists(downloadFolder_ + L"clagnt.dat"));
  EXPECT_EQ(0, agentStopped);
  EXPECT_EQ(0, g_prompt.calls);
  EXPECT_TRUE(ReadRecords(agent_).empty());
  EXPECT_FALSE(GuardHeld());
}

// A first run (item 54 not set): the downloaded setup passes its check and
// then the signature gate, or the upgrade fails as with a setup that failed
// its check: 607, what was fetched removed, item 54 not set, the old agent
// never touched. Audit mode only logs.
TEST_F(AgentDownloadInstall, DownloadedSetupTheGateRefusesFailsBeforeTheOldAgentIsTouched) {
  LoopbackServer server;
  ASSERT_TRUE(server.ready());
  struct Case {
    const char* name;
    Program program;
    bool audit;
    const wchar_t* trustOnly;
    const wchar_t* logged;  // after "(<setup path>) "
    bool runs;
  };
  const Case cases[] = {
      {"unsigned", Program::kUnsigned, false, nullptr, L"is not run: not signed (0x800B0100)",
       false},
      {"changed after signing", Program::kTampered, false, nullptr,
       L"is not run: its signature does not verify (0x80096010)", false},
      // Wine does not check a self-signed chain: the signer list tells them apart.
      {"signer not on the list", Program::kSigned, false, signed_program::kOtherSigner,
       L"is not run: its signer is not trusted", false},
      {"audit mode, unsigned", Program::kUnsigned, true, nullptr,
       L"runs although not signed (0x800B0100)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signed_program::TestSignaturePolicy policy;
    if (c.audit) {
      ASSERT_TRUE(policy.Audit());
    }
    if (c.trustOnly != nullptr) {
      ASSERT_TRUE(policy.TrustOnly(c.trustOnly));
    }
    ::DeleteFileW(setup_.c_str());
    ::DeleteFileW(manifest_.c_str());
    ::DeleteFileW(ConfigFile(L"agentstore.ini").c_str());
    const std::wstring url = Publish(&server, signed_program::Bytes(c.program));
    g_prompt = PromptScript();
    g_prompt.goAhead = true;
    log_.Clear();
    BYTE agentStopped = 0;
    DWORD code = 0;

    EXPECT_EQ(c.runs, DownloadAndInstallCA(url.c_str(), url.c_str(), &agentStopped, &code, 3));

    const std::wstring prefix = c.audit ? L"Audit mode: (" : L"(";
    EXPECT_TRUE(log_.Contains(prefix + setup_ + L") " + c.logged))
        << testing_support::Narrow(log_.Text());
    EXPECT_EQ(c.runs ? 0u : 607u, code);
    EXPECT_EQ(c.runs, FileExists(setup_));
    EXPECT_EQ(c.runs, FileExists(manifest_));
    EXPECT_EQ(c.runs ? 1u : 0xFFFFFFFFu, DownloadedFlag());
    EXPECT_EQ(c.runs ? 1 : 0, agentStopped);
    EXPECT_EQ(c.runs ? 1 : 0, g_prompt.calls);
    const auto setups = c.runs ? WaitForRecords(setup_, 1) : ReadRecords(setup_);
    EXPECT_EQ(c.runs ? 1u : 0u, setups.size());
    for (const auto& record : setups) WaitForDouble(record);
    for (const wchar_t* name : {L"agentsetup.exe.record", L"cvav.exe"}) {
      ::DeleteFileW((downloadFolder_ + name).c_str());
    }
    ::DeleteFileW((agent_ + L".record").c_str());
  }
}
