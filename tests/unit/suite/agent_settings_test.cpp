// The agent's flags, upgrade record and folders kept by vexamisc.dll in
// config\agent.ini.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "vexamisc.h"

using namespace testing_support;

namespace {

// Settings file the vexamisc.dll getters and setters read and write; deleted before and after each
// test so every test starts with no keys.
std::wstring AgentIni() { return ProgramFolder() + L"config\\agent.ini"; }

class AgentSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ::DeleteFileW(AgentIni().c_str()); }
  void TearDown() override { ::DeleteFileW(AgentIni().c_str()); }
  // Writes a value straight into agent.ini, bypassing the library; a null value deletes the key. A
  // failed ASSERT here only leaves this helper, not the calling test.
  static void Seed(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    ASSERT_TRUE(::WritePrivateProfileStringW(section, key, value, AgentIni().c_str()));
  }
};

// One row of the table-driven flag test: the getter, an optional setter, and the section and key
// the getter reads, used to seed flags that have no setter.
struct ByteFlag {
  const char* name;
  unsigned char(__cdecl* get)(unsigned char*);
  unsigned char(__cdecl* set)(unsigned char);  // null: seeded by hand
  const wchar_t* section;
  const wchar_t* key;
};

const ByteFlag kByteFlags[] = {
    {"IsAVBuildDownloaded", GetIsAVBuildDownloaded, SetIsAVBuildDownloaded, L"AGENT_FLAGS",
     L"avbuilddownloaded"},
    {"RebootOnRedir", GetRebootOnRedirValue, SetRebootOnRedirValue, L"AGENT_FLAGS",
     L"rebootonredir"},
    {"PTPStatus", GetPTPStatus, nullptr, L"AGENT_FLAGS", L"ptpstatus"},
    {"UpgradeType", GetClientUpgradeType, nullptr, L"DATA_FOR_UPGRADE", L"upgradetype"},
    {"AutoUpgrade", GetClientAutoUpgrade, SetClientAutoUpgrade, L"DATA_FOR_UPGRADE",
     L"autoupgrade"},
};

// For each flag: a missing key and a null output both fail; a stored 3 reads back as 3; a setter's
// 0 reads back as 0; text that is not a whole number from 0 to 255 fails.
TEST_F(AgentSettingsTest, ByteFlagsFailWhenAbsentOrUnfitAndReadWhatWasStored) {
  for (const ByteFlag& flag : kByteFlags) {
    SCOPED_TRACE(flag.name);
    unsigned char value = 77;
    EXPECT_FALSE(flag.get(&value));
    EXPECT_FALSE(flag.get(nullptr));
    if (flag.set != nullptr) {
      EXPECT_TRUE(flag.set(3));
    } else {
      Seed(flag.section, flag.key, L"3");
    }
    EXPECT_TRUE(flag.get(&value));
    EXPECT_EQ(value, 3);
    if (flag.set != nullptr) {
      EXPECT_TRUE(flag.set(0));
      EXPECT_TRUE(flag.get(&value));
      EXPECT_EQ(value, 0);
    }
    // "256" is one past the byte range, "1x" has trailing text, "-1" is negative; each must fail
    // and leave the sentinel 9 in place.
    for (const wchar_t* bad : {L"256", L"1x", L"-1", L""}) {
      Seed(flag.section, flag.key, bad);
      value = 9;
      EXPECT_FALSE(flag.get(&value)) << Narrow(bad);
      EXPECT_EQ(value, 9);
    }
  }
}

// The status is written as decimal text, so 1001 appears in the file as "1001".
TEST_F(AgentSettingsTest, AvUpgradeStatusIsStoredAsItsNumber) {
  EXPECT_TRUE(SetAVUpgradeStatus(1001));
  wchar_t text[32] = {};
  ::GetPrivateProfileStringW(L"AGENT_FLAGS", L"avupgradestatus", L"", text, 32, AgentIni().c_str());
  EXPECT_STREQ(text, L"1001");
}

// The mask picks the fields a call touches: 0xFFFFFFFF means both fields, 0x8192 writes only
// autoUpgrade, and 0x2 reads only autoUpgrade, as the steps below show.
TEST_F(AgentSettingsTest, UpgradeRecordHonoursTheFieldMask) {
  ClientUpgradeRecord record = {11, 12};
  // First installation: nothing stored, the record is left alone.
  EXPECT_FALSE(GetClientAgentGlobalInfoFromINI(0, L"DATA_FOR_UPGRADE", 0xFFFFFFFF, &record));
  EXPECT_EQ(record.upgradeType, 11u);
  EXPECT_EQ(record.autoUpgrade, 12u);

  record = {2, 1};
  EXPECT_TRUE(SetClientAgentGlobalInfoToINI(0, L"DATA_FOR_UPGRADE", 0xFFFFFFFF, &record));
  ClientUpgradeRecord read = {};
  EXPECT_TRUE(GetClientAgentGlobalInfoFromINI(0, L"DATA_FOR_UPGRADE", 0xFFFFFFFF, &read));
  EXPECT_EQ(read.upgradeType, 2u);
  EXPECT_EQ(read.autoUpgrade, 1u);

  // The consent step stores with mask 0x8192: auto-upgrade only.
  record = {7, 2};
  // Writing {7, 2} with mask 0x8192 changes autoUpgrade to 2 while upgradeType stays at the 2
  // stored earlier.
  EXPECT_TRUE(SetClientAgentGlobalInfoToINI(0, L"DATA_FOR_UPGRADE", 0x8192, &record));
  EXPECT_TRUE(GetClientAgentGlobalInfoFromINI(0, L"DATA_FOR_UPGRADE", 0xFFFFFFFF, &read));
  EXPECT_EQ(read.upgradeType, 2u);
  EXPECT_EQ(read.autoUpgrade, 2u);

  // The byte getters and SetClientAutoUpgrade see the same record.
  unsigned char value = 0;
  EXPECT_TRUE(GetClientUpgradeType(&value));
  EXPECT_EQ(value, 2);
  EXPECT_TRUE(SetClientAutoUpgrade(3));
  EXPECT_TRUE(GetClientAgentGlobalInfoFromINI(0, L"DATA_FOR_UPGRADE", 0xFFFFFFFF, &read));
  EXPECT_EQ(read.autoUpgrade, 3u);

  // A field that is asked for but missing fails the whole read.
  Seed(L"DATA_FOR_UPGRADE", L"upgradetype", nullptr);
  read = {5, 5};
  // The failed read leaves autoUpgrade at 5 rather than filling in the field it could read.
  EXPECT_FALSE(GetClientAgentGlobalInfoFromINI(0, L"DATA_FOR_UPGRADE", 0xFFFFFFFF, &read));
  EXPECT_EQ(read.autoUpgrade, 5u);
  // With mask 0x2 the missing upgradetype is not asked for, so the read succeeds and autoUpgrade
  // comes back as 3.
  EXPECT_TRUE(GetClientAgentGlobalInfoFromINI(0, L"DATA_FOR_UPGRADE", 0x2, &read));
  EXPECT_EQ(read.autoUpgrade, 3u);

  // A first argument other than 0, a null section and a null record are each refused.
  EXPECT_FALSE(GetClientAgentGlobalInfoFromINI(1, L"DATA_FOR_UPGRADE", 0xFFFFFFFF, &read));
  EXPECT_FALSE(GetClientAgentGlobalInfoFromINI(0, nullptr, 0xFFFFFFFF, &read));
  EXPECT_FALSE(SetClientAgentGlobalInfoToINI(0, L"DATA_FOR_UPGRADE", 0x8192, nullptr));
}

TEST_F(AgentSettingsTest, FoldersDefaultToTheLibraryFolder) {
  const std::wstring program = ProgramFolder();
  wchar_t path[512] = {};
  EXPECT_TRUE(GetModulePathW(path));
  EXPECT_EQ(std::wstring(path), program);
  EXPECT_TRUE(GetClientAgentRootDir(path, 512));
  EXPECT_EQ(std::wstring(path), program);
  EXPECT_TRUE(GetClientAgentTempDir(path, 512));
  EXPECT_EQ(std::wstring(path), program + L"AgentTemp\\");
  EXPECT_TRUE(FileExists(path));
  // No default for the all-users profile folder.
  path[0] = L'x';
  EXPECT_FALSE(GetNorvaleAllUsersProfilePath(path, 512));
  EXPECT_EQ(path[0], L'\0');
  ::RemoveDirectoryW((program + L"AgentTemp").c_str());
}

TEST_F(AgentSettingsTest, ConfiguredFoldersGetTheirBackslashAndEmptyOnesFail) {
  TempFolder folder;
  // The temporary folder path with its trailing backslash removed, to show which getters append
  // one.
  std::wstring bare = folder.path().substr(0, folder.path().size() - 1);
  Seed(L"FOLDERS", L"resultdir", bare.c_str());
  Seed(L"FOLDERS", L"rootdir", bare.c_str());
  Seed(L"FOLDERS", L"tempdir", (folder.path() + L"dl").c_str());
  Seed(L"FOLDERS", L"allusersprofile", bare.c_str());

  wchar_t path[512] = {};
  EXPECT_TRUE(GetModulePathW(path));
  // GetModulePathW returns the configured text unchanged, while the other three getters return it
  // with a trailing backslash.
  EXPECT_EQ(std::wstring(path), bare);  // as configured: the caller adds the backslash
  EXPECT_TRUE(GetClientAgentRootDir(path, 512));
  EXPECT_EQ(std::wstring(path), folder.path());
  EXPECT_TRUE(GetClientAgentTempDir(path, 512));
  EXPECT_EQ(std::wstring(path), folder.path() + L"dl\\");
  EXPECT_TRUE(FileExists(path));
  EXPECT_TRUE(GetNorvaleAllUsersProfilePath(path, 512));
  EXPECT_EQ(std::wstring(path), folder.path());

  // Too small a buffer is refused, not filled with part of the folder.
  DWORD exact = static_cast<DWORD>(folder.path().size());
  EXPECT_FALSE(GetClientAgentRootDir(path, exact));
  EXPECT_EQ(path[0], L'\0');
  EXPECT_TRUE(GetClientAgentRootDir(path, exact + 1));

  // Empty configured values make every getter fail instead of falling back to the program-folder
  // defaults.
  for (const wchar_t* key : {L"resultdir", L"rootdir", L"tempdir", L"allusersprofile"}) {
    Seed(L"FOLDERS", key, L"");
  }
  EXPECT_FALSE(GetModulePathW(path));
  EXPECT_FALSE(GetClientAgentRootDir(path, 512));
  EXPECT_FALSE(GetClientAgentTempDir(path, 512));
  EXPECT_FALSE(GetNorvaleAllUsersProfilePath(path, 512));
}

}  // namespace
