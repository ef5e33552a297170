// The tenant configuration key kept by vexamisc.dll in config\agent.ini.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "vexamisc.h"

using namespace testing_support;

namespace {

// Sample key text; it is only compared, and its first four characters are searched for in the
// file.
const wchar_t kKey[] = L"Zk3qP0vLw8RtY2nB4sHd1A==";

std::wstring AgentIni() { return ProgramFolder() + L"config\\agent.ini"; }

class TenantKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { ::DeleteFileW(AgentIni().c_str()); }
  void TearDown() override { ::DeleteFileW(AgentIni().c_str()); }
};

}  // namespace

TEST_F(TenantKeyTest, StoredEncryptedAndReadBack) {
  ASSERT_TRUE(WriteTenantConfigKey(kKey));
  wchar_t key[64] = L"x";
  ASSERT_TRUE(GetTenantConfigKey(key, 64));
  EXPECT_STREQ(key, kKey);
  // The 24-character key plus its terminator needs exactly 25 characters.
  EXPECT_TRUE(GetTenantConfigKey(key, 25)) << "exactly the text and its terminator";

  const std::vector<unsigned char> file = ReadBytes(AgentIni());
  // The file is read back as UTF-16 text to look for the section name and the key.
  const std::wstring text(reinterpret_cast<const wchar_t*>(file.data()), file.size() / 2);
  EXPECT_NE(text.find(L"[TENANT]"), std::wstring::npos);
  EXPECT_EQ(text.find(L"Zk3q"), std::wstring::npos) << "never in the clear";
}

// Failures report their reason through GetLastError: missing key, buffer too small, null buffer,
// and stored data that is not a protected blob.
TEST_F(TenantKeyTest, FailsWithTheDocumentedErrors) {
  wchar_t key[64] = L"x";
  EXPECT_FALSE(GetTenantConfigKey(key, 64));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_STREQ(key, L"");

  ASSERT_TRUE(WriteTenantConfigKey(kKey));
  // 24 is one short of the 25 needed, so the call fails and empties the buffer.
  EXPECT_FALSE(GetTenantConfigKey(key, 24));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_STREQ(key, L"") << "refused, never cut";
  EXPECT_FALSE(GetTenantConfigKey(nullptr, 64));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A value written by hand in the clear is not a protected blob.
  for (const wchar_t* stored : {L"", kKey, L"0100"}) {
    ASSERT_TRUE(::WritePrivateProfileStringW(L"TENANT", L"configkey", stored, AgentIni().c_str()));
    EXPECT_FALSE(GetTenantConfigKey(key, 64));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  }

  ASSERT_TRUE(WriteTenantConfigKey(kKey));
  // Writing null deletes the stored key, so a later read reports ERROR_NOT_FOUND; an empty key is
  // refused outright.
  ASSERT_TRUE(WriteTenantConfigKey(nullptr));
  EXPECT_FALSE(GetTenantConfigKey(key, 64));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_FALSE(WriteTenantConfigKey(L""));
}
