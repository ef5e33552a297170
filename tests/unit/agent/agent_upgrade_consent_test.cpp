// The consent step of the client-agent upgrade: when the prompt is asked,
// what it is told, and what its answer does to the agent's upgrade record
// (config\agent.ini of the agent support library's stand-in).
#include "agent/consent/agent_upgrade_consent.h"

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "support/test_support.h"

using testing_support::LogCapture;
using testing_support::TempFolder;

namespace {

// What the scripted prompt answers, and what it was asked.
struct PromptScript {
  bool result = true;
  BYTE goAhead = 1;
  int calls = 0;
  BYTE consentGiven = 0xFF;
};
PromptScript g_script;

bool ScriptedPrompt(BYTE* goAhead, BYTE consentGiven) {
  ++g_script.calls;
  g_script.consentGiven = consentGiven;
  *goAhead = g_script.goAhead;
  return g_script.result;
}

std::wstring AgentIni() { return testing_support::ProgramFolder() + L"config\\agent.ini"; }

std::wstring StoredSetting(const wchar_t* key) {
  wchar_t value[64] = {};
  ::GetPrivateProfileStringW(L"DATA_FOR_UPGRADE", key, L"absent", value, 64, AgentIni().c_str());
  return value;
}

class AgentUpgradeConsent : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = PromptScript();
    // The stored record: the upgrade type differs from the one in memory, so
    // that a store of the whole record would show.
    ASSERT_TRUE(::WritePrivateProfileStringW(L"DATA_FOR_UPGRADE", L"upgradetype", L"9",
                                             AgentIni().c_str()));
    ASSERT_TRUE(::WritePrivateProfileStringW(L"DATA_FOR_UPGRADE", L"autoupgrade", L"1",
                                             AgentIni().c_str()));
  }
  void TearDown() override { ::DeleteFileW(AgentIni().c_str()); }

  ScopedConsentPromptForTest prompt_{&ScriptedPrompt};
  TempFolder folder_;
  LogCapture log_{folder_};
};

}  // namespace

TEST(AgentUpgradeKind, AutomaticRestartOnlyForAMajorUpgradeInTheAutomaticFlow) {
  struct Case {
    DWORD upgradeType;
    DWORD autoUpgrade;
    bool expected;
  };
  const Case kCases[] = {
      {2, 1, true},  {2, 2, true},  {2, 0, false}, {2, 3, false},
      {1, 1, false}, {1, 2, false}, {0, 0, false}, {3, 1, false},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(testing::Message() << test.upgradeType << "/" << test.autoUpgrade);
    EXPECT_EQ(test.expected, IsAutoRebootUpgrade({test.upgradeType, test.autoUpgrade}));
  }
}

TEST_F(AgentUpgradeConsent, WithoutAnAutomaticRestartNobodyIsAsked) {
  ClientUpgradeRecord record = {2, 0};
  EXPECT_TRUE(AskUpgradeConsent(&record, false));
  EXPECT_EQ(0, g_script.calls);
  EXPECT_EQ(0u, record.autoUpgrade);
  EXPECT_EQ(L"1", StoredSetting(L"autoupgrade"));
  EXPECT_TRUE(log_.Contains(L"UpgradeType Value:-2, Auto Upgrade:0"));
  EXPECT_FALSE(log_.Contains(L"LaunchConsentPromt Condition Satisfied"));
}

// The prompt learns whether consent was given before (auto-upgrade 2); its
// consent is remembered in the auto-upgrade field alone.
TEST_F(AgentUpgradeConsent, ConsentIsRememberedInTheAutoUpgradeFieldOnly) {
  for (DWORD autoUpgrade : {1u, 2u}) {
    SCOPED_TRACE(autoUpgrade);
    ASSERT_TRUE(::WritePrivateProfileStringW(L"DATA_FOR_UPGRADE", L"autoupgrade", L"1",
                                             AgentIni().c_str()));
    ClientUpgradeRecord record = {2, autoUpgrade};

    EXPECT_TRUE(AskUpgradeConsent(&record, true));

    EXPECT_EQ(autoUpgrade == 2 ? 1 : 0, g_script.consentGiven);
    EXPECT_EQ(2u, record.autoUpgrade);
    EXPECT_EQ(L"2", StoredSetting(L"autoupgrade"));
    EXPECT_EQ(L"9", StoredSetting(L"upgradetype")) << "the upgrade type is not stored";
  }
  EXPECT_EQ(2, g_script.calls);
  EXPECT_TRUE(log_.Contains(L"LaunchConsentPromt Condition Satisfied"));
  EXPECT_FALSE(log_.Contains(L"Failed to launch the consent prompt."));
}

// A prompt that fails, or that does not let the upgrade go ahead, stops it;
// nothing is stored.
TEST_F(AgentUpgradeConsent, NoGoAheadStopsTheUpgradeAndStoresNothing) {
  const struct {
    bool result;
    BYTE goAhead;
  } kAnswers[] = {{true, 0}, {false, 1}, {false, 0}};
  for (const auto& answer : kAnswers) {
    SCOPED_TRACE(testing::Message() << answer.result << "/" << int{answer.goAhead});
    g_script.result = answer.result;
    g_script.goAhead = answer.goAhead;
    ClientUpgradeRecord record = {2, 1};

    EXPECT_FALSE(AskUpgradeConsent(&record, true));

    EXPECT_EQ(1u, record.autoUpgrade);
    EXPECT_EQ(L"1", StoredSetting(L"autoupgrade"));
  }
  EXPECT_EQ(3, g_script.calls);
  EXPECT_TRUE(log_.Contains(L"Failed to launch the consent prompt."));
}

// The agent's settings cannot be written (a folder stands where the file
// should be): the consent still counts.
TEST_F(AgentUpgradeConsent, AFailedStoreIsOnlyLogged) {
  ASSERT_TRUE(::DeleteFileW(AgentIni().c_str()));
  ASSERT_TRUE(::CreateDirectoryW(AgentIni().c_str(), nullptr));
  ClientUpgradeRecord record = {2, 1};

  const bool result = AskUpgradeConsent(&record, true);
  ::RemoveDirectoryW(AgentIni().c_str());

  EXPECT_TRUE(result);
  EXPECT_EQ(2u, record.autoUpgrade);
  EXPECT_TRUE(log_.Contains(L"SetClientAgentGlobalInfoToINI failed"));
}
