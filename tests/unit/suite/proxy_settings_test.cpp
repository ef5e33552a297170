// The proxy record of vexamisc.dll: stored with its password encrypted,
// read back into the byte layout the download library expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vexamisc.h"

using namespace testing_support;

namespace {

// Settings file holding the [PROXY] record; deleted before and after each test.
std::wstring AgentIni() { return ProgramFolder() + L"config\\agent.ini"; }

// Byte-wise search of the raw file, so a password would be found in any encoding whose bytes are
// passed as the needle.
bool Contains(const std::vector<unsigned char>& haystack, const void* needle, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(needle);
  return std::search(haystack.begin(), haystack.end(), bytes, bytes + size) != haystack.end();
}

class ProxySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ::DeleteFileW(AgentIni().c_str()); }
  void TearDown() override { ::DeleteFileW(AgentIni().c_str()); }

  // Builds an enabled record; wcscpy does no bounds check, so callers pass only short strings.
  static ProxySettings Record(const wchar_t* server, WORD port, const wchar_t* user,
                              const wchar_t* password) {
    ProxySettings settings = {};
    settings.enabled = 1;
    wcscpy(settings.serverName, server);
    settings.port = port;
    wcscpy(settings.userName, user);
    wcscpy(settings.password, password);
    return settings;
  }
};

TEST_F(ProxySettingsTest, PasswordIsStoredEncryptedAndReadBackInTheRecordLayout) {
  // The é makes the UTF-16 form and the 8-bit form of the password differ, so both are searched
  // for.
  const wchar_t kPassword[] = L"Pr0xy-S\u00e9cret!";
  ProxySettings settings = Record(L"proxy.example.test", 3128, L"agent\\svc", kPassword);
  ASSERT_TRUE(WriteProxySettings(&settings));

  // Neither the UTF-16 nor the 8-bit form of the password is in the file.
  std::vector<unsigned char> file = ReadBytes(AgentIni());
  ASSERT_FALSE(file.empty());
  std::string narrow = Narrow(kPassword);
  EXPECT_FALSE(Contains(file, kPassword, wcslen(kPassword) * sizeof(wchar_t)));
  EXPECT_FALSE(Contains(file, narrow.data(), narrow.size()));
  EXPECT_FALSE(Contains(file, "Pr0xy", 5));
  wchar_t stored[4096] = {};
  ::GetPrivateProfileStringW(L"PROXY", L"password", L"", stored, 4096, AgentIni().c_str());
  // The stored value must be longer than twice the password length, more than a plain hex copy of
  // its characters would take.
  EXPECT_GT(wcslen(stored), 2 * wcslen(kPassword));

  // Read into a raw 1552-byte record and check the fields at their offsets.
  unsigned char raw[1552];
  memset(raw, 0xCC, sizeof raw);
  ASSERT_TRUE(ReadProxySettings(reinterpret_cast<ProxySettings*>(raw)));
  EXPECT_EQ(raw[0], 1);
  // The port is read as two little-endian bytes: 3128 is 0x38 followed by 0x0C.
  EXPECT_EQ(raw[522] | raw[523] << 8, 3128);
  EXPECT_EQ(raw[524] | raw[525] << 8, 0);
  EXPECT_STREQ(reinterpret_cast<const wchar_t*>(raw + 2), L"proxy.example.test");
  EXPECT_STREQ(reinterpret_cast<const wchar_t*>(raw + 526), L"agent\\svc");
  EXPECT_STREQ(reinterpret_cast<const wchar_t*>(raw + 1038), kPassword);
  EXPECT_EQ(raw[1550], 0);
  EXPECT_EQ(raw[1551], 0);
}

// An empty disabled record round-trips; the read starts from leftover values to show that every
// field is overwritten.
TEST_F(ProxySettingsTest, DisabledRecordWithoutServerOrPasswordReads) {
  ProxySettings settings = Record(L"", 0, L"", L"");
  settings.enabled = 0;
  ASSERT_TRUE(WriteProxySettings(&settings));
  ProxySettings read = Record(L"left", 1, L"over", L"data");
  ASSERT_TRUE(ReadProxySettings(&read));
  EXPECT_EQ(read.enabled, 0);
  EXPECT_STREQ(read.serverName, L"");
  EXPECT_STREQ(read.password, L"");
}

// A failed read leaves the whole record zeroed, not half filled: the 0x55 fill must be gone.
TEST_F(ProxySettingsTest, MissingOrDamagedSettingsFailWithoutPartialData) {
  ProxySettings read = {};
  EXPECT_FALSE(ReadProxySettings(&read));  // nothing stored
  EXPECT_FALSE(ReadProxySettings(nullptr));

  ProxySettings settings = Record(L"proxy", 8080, L"user", L"secret");
  ASSERT_TRUE(WriteProxySettings(&settings));
  struct Damage {
    const wchar_t* key;
    std::wstring value;
  };
  const Damage kDamages[] = {
      {L"password", L"00112233"},            // not a protected blob
      {L"password", L"XYZ"},                 // not hex
      {L"port", L"65536"},                   // out of range
      {L"enabled", L"2"},                    // not a flag
      {L"server", std::wstring(260, L's')},  // longer than the record holds
  };
  // A good record is rewritten before each damage, so exactly one field is wrong per pass.
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(Narrow(damage.key));
    ASSERT_TRUE(WriteProxySettings(&settings));
    ASSERT_TRUE(::WritePrivateProfileStringW(L"PROXY", damage.key, damage.value.c_str(),
                                             AgentIni().c_str()));
    memset(&read, 0x55, sizeof read);
    EXPECT_FALSE(ReadProxySettings(&read));
    ProxySettings zero = {};
    EXPECT_EQ(0, memcmp(&read, &zero, sizeof read));
  }
}

// enabled must be 0 or 1, and the password must end inside its field; a refused write creates no
// file at all.
TEST_F(ProxySettingsTest, WriteRefusesRecordsItCannotStoreWhole) {
  ProxySettings settings = Record(L"proxy", 8080, L"user", L"secret");
  settings.enabled = 2;
  EXPECT_FALSE(WriteProxySettings(&settings));
  settings.enabled = 1;
  std::fill(std::begin(settings.password), std::end(settings.password), L'p');  // no terminator
  EXPECT_FALSE(WriteProxySettings(&settings));
  EXPECT_FALSE(WriteProxySettings(nullptr));
  EXPECT_FALSE(FileExists(AgentIni()));
}

}  // namespace
