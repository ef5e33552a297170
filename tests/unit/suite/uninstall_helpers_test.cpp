// The agent support stand-in's older-agent uninstall helpers: machine texts
// and the master seed from config\agent.ini, the old installation's password
// details and client GUID from its own folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "vexamisc.h"

using namespace testing_support;

namespace {

// Settings file holding [UNINSTALL] masterseed and the [MACHINE] texts; deleted before and after
// each test.
std::wstring AgentIni() { return ProgramFolder() + L"config\\agent.ini"; }

// Sample GUID; it is only passed through and compared.
const wchar_t kGuid[] = L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

class UninstallHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override { ::DeleteFileW(AgentIni().c_str()); }
  void TearDown() override { ::DeleteFileW(AgentIni().c_str()); }
  static void Seed(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    ASSERT_TRUE(::WritePrivateProfileStringW(section, key, value, AgentIni().c_str()));
  }
  // The key for the test's machine and GUID under masterseed, as hex; empty
  // when it cannot be derived.
  static std::wstring KeyFor(const wchar_t* machine, const wchar_t* guid) {
    BYTE key[64] = {};
    DWORD size = sizeof key;
    if (!DeriveMasterKey(machine, guid, key, &size)) return L"";
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring hex;
    // Two hex digits per byte, high nibble first, so a 32-byte key becomes 64 characters.
    for (DWORD i = 0; i < size; ++i) {
      hex += kDigits[key[i] >> 4];
      hex += kDigits[key[i] & 0xF];
    }
    return hex;
  }
  // The key always comes from "machine" and kGuid; the guid argument only reaches GenerateCipher,
  // and direction is passed through unchanged. Any failure yields an empty string.
  static std::wstring Cipher(const wchar_t* text, const wchar_t* guid, DWORD direction) {
    BYTE key[64] = {};
    DWORD size = sizeof key;
    wchar_t out[MAX_PATH] = {};
    if (!DeriveMasterKey(L"machine", kGuid, key, &size) ||
        !GenerateCipher(text, guid, key, size, out, MAX_PATH, direction)) {
      return L"";
    }
    return out;
  }
};

}  // namespace

// With no masterseed there is no key; once it is seeded, the key is the same on each call and
// changes with the machine text, the GUID or the seed itself.
TEST_F(UninstallHelpersTest, KeyAndCipherAreKeyedByTheMasterSeedAndTheirInputs) {
  EXPECT_EQ(L"", KeyFor(L"machine", kGuid)) << "no master seed, no key";
  Seed(L"UNINSTALL", L"masterseed", L"00112233445566778899AABBCCDDEEFF");
  const std::wstring key = KeyFor(L"machine", kGuid);
  ASSERT_EQ(64u, key.size());
  EXPECT_EQ(key, KeyFor(L"machine", kGuid)) << "deterministic";
  EXPECT_NE(key, KeyFor(L"machine2", kGuid));
  EXPECT_NE(key, KeyFor(L"machine", L"{other}"));

  // The cipher is 64 characters and depends on text, GUID and direction; only directions 0 and 1
  // are accepted.
  const std::wstring cipher = Cipher(L"text", kGuid, 1);
  ASSERT_EQ(64u, cipher.size());
  EXPECT_EQ(cipher, Cipher(L"text", kGuid, 1));
  EXPECT_NE(cipher, Cipher(L"text", kGuid, 0));
  EXPECT_NE(cipher, Cipher(L"text2", kGuid, 1));
  EXPECT_NE(cipher, Cipher(L"text", L"{other}", 1));
  EXPECT_EQ(L"", Cipher(L"text", kGuid, 2)) << "no such direction";

  Seed(L"UNINSTALL", L"masterseed", L"FF112233445566778899AABBCCDDEEFF");
  EXPECT_NE(key, KeyFor(L"machine", kGuid));
  EXPECT_NE(cipher, Cipher(L"text", kGuid, 1));
  // A seed that is not hex yields no key at all.
  Seed(L"UNINSTALL", L"masterseed", L"not hex");
  EXPECT_EQ(L"", KeyFor(L"machine", kGuid));

  // The key comes out as 32 bytes, so a 16-byte buffer is refused.
  BYTE small[16] = {};
  DWORD size = sizeof small;
  EXPECT_FALSE(DeriveMasterKey(L"machine", kGuid, small, &size)) << "key buffer too small";
}

// Both texts come from [MACHINE]; 5 characters cannot hold the MAC text, so the call fails and
// empties the buffer.
TEST_F(UninstallHelpersTest, MachineTextsComeFromTheSettings) {
  wchar_t text[MAX_PATH] = {};
  EXPECT_FALSE(GetAvData(text, MAX_PATH));
  EXPECT_FALSE(getMAC(text, MAX_PATH));
  Seed(L"MACHINE", L"avdata", L"AV-1");
  Seed(L"MACHINE", L"mac", L"00-11-22-33-44-55");
  ASSERT_TRUE(GetAvData(text, MAX_PATH));
  EXPECT_STREQ(L"AV-1", text);
  ASSERT_TRUE(getMAC(text, MAX_PATH));
  EXPECT_STREQ(L"00-11-22-33-44-55", text);
  EXPECT_FALSE(getMAC(text, 5)) << "does not fit: refused, not cut";
  EXPECT_STREQ(L"", text);
}

TEST_F(UninstallHelpersTest, OldInstallationsGuidAndPasswordDetails) {
  TempFolder old;
  // The folder is passed without a trailing backslash; the helpers add their own.
  const std::wstring folder = old.path().substr(0, old.path().size() - 1);  // no backslash
  ASSERT_TRUE(::CreateDirectoryW((folder + L"\\config").c_str(), nullptr));
  wchar_t guid[100] = {};
  EXPECT_FALSE(GetClientGUIDFromPath(folder.c_str(), MAX_PATH, guid, 100));

  // Plain for agents before 10, encrypted from 10 on: each reads only its own
  // form, and the encrypted one is not in the file in the clear.
  ASSERT_TRUE(WriteClientGUIDToPath(folder.c_str(), kGuid, 0));
  ASSERT_TRUE(GetClientGUIDFromPath(folder.c_str(), MAX_PATH, guid, 100));
  EXPECT_STREQ(kGuid, guid);
  EXPECT_FALSE(GetClientGUIDFromPathDecrypted(folder.c_str(), MAX_PATH, guid, 100));
  const wchar_t kTenGuid[] = L"{FFFFFFFF-0000-1111-2222-333344445555}";
  ASSERT_TRUE(WriteClientGUIDToPath(folder.c_str(), kTenGuid, 1));
  ASSERT_TRUE(GetClientGUIDFromPathDecrypted(folder.c_str(), MAX_PATH, guid, 100));
  EXPECT_STREQ(kTenGuid, guid);
  std::vector<unsigned char> ini = ReadBytes(folder + L"\\config\\agent.ini");
  std::string iniText(ini.begin(), ini.end());
  // Searches for the UTF-16LE bytes of "FFFFFFFF-" (9 characters, 18 bytes) to show the encrypted
  // GUID is not stored as plain text.
  EXPECT_EQ(std::string::npos, iniText.find("F\0F\0F\0F\0F\0F\0F\0F\0-\0", 0, 18));

  // Password details: data store item 2 of the old installation, 150 bytes.
  const std::wstring configFolder = folder + L"\\config\\";
  wchar_t details[MAX_PATH] = {};
  EXPECT_FALSE(AIPreInstGetUninstPwdDetails(configFolder.c_str(), details, MAX_PATH));
  HAGENTSTORE store = nullptr;
  ASSERT_TRUE(CLOpenDatabaseWithPath(&store, configFolder.c_str()));
  const wchar_t kDetails[] = L"old details";
  // sizeof kDetails counts the terminator, so the item holds the terminated text.
  ASSERT_TRUE(CLSetDataByType(store, 2, CL_DATA_CATEGORY, sizeof kDetails, kDetails));
  ASSERT_TRUE(AIPreInstGetUninstPwdDetails(configFolder.c_str(), details, MAX_PATH));
  EXPECT_STREQ(kDetails, details);
  // 75 wide characters are 150 bytes of 'x' with no terminator, which must be refused.
  wchar_t unterminated[75];
  for (wchar_t& c : unterminated) c = L'x';
  ASSERT_TRUE(CLSetDataByType(store, 2, CL_DATA_CATEGORY, sizeof unterminated, unterminated));
  EXPECT_FALSE(AIPreInstGetUninstPwdDetails(configFolder.c_str(), details, MAX_PATH))
      << "150 bytes without a terminator";
  // The result of the close is not checked here.
  CLCloseDatabase(store);
}
