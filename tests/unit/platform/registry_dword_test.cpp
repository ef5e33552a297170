// Reading a 32-bit number from the registry: only a four-byte REG_DWORD
// counts, and the number is left alone on every failure.
#include "platform/registry_dword.h"

#include <gtest/gtest.h>

#include <string>

#include "support/hklm_key.h"
#include "support/test_support.h"

namespace {

TEST(RegistryDwordTest, OnlyAFourByteDwordCounts) {
  // The process id in the key name gives each concurrent run of the test its own key.
  testing_support::HklmKey key(L"SOFTWARE\\VexaRegistryDwordTest" +
                               std::to_wstring(::GetCurrentProcessId()));
  const DWORD number = 0x12345678;
  const unsigned long long wide = 5;
  const std::wstring text = L"1234";
  ASSERT_TRUE(key.Set(L"dword", REG_DWORD, &number, sizeof number));
  ASSERT_TRUE(key.Set(L"text", REG_SZ, text.c_str(), 4));  // "12" without terminator: 4 bytes
  ASSERT_TRUE(key.Set(L"binary", REG_BINARY, &number, sizeof number));
  ASSERT_TRUE(key.Set(L"qword", REG_QWORD, &wide, sizeof wide));
  // Only the first two bytes of number are stored, so the value has REG_DWORD type with the wrong
  // size.
  ASSERT_TRUE(key.Set(L"short", REG_DWORD, &number, 2));

  // The eight-byte REG_QWORD fails with ERROR_MORE_DATA, not a type error, which shows the read
  // asks for four bytes. REG_BINARY of the right size is still refused by type.
  struct Case {
    const wchar_t* value;
    LONG error;
  } cases[] = {
      {L"dword", ERROR_SUCCESS},           {L"text", ERROR_INVALID_DATATYPE},
      {L"binary", ERROR_INVALID_DATATYPE}, {L"qword", ERROR_MORE_DATA},
      {L"short", ERROR_INVALID_DATATYPE},  {L"missing", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.value));
    // 7 must survive every failure, and -1 must be overwritten on success too, by ERROR_SUCCESS.
    DWORD read = 7;
    LONG error = -1;
    EXPECT_EQ(c.error == ERROR_SUCCESS, GetRegDWORDValue(HKEY_LOCAL_MACHINE, key.path().c_str(),
                                                         c.value, &read, &error) != 0);
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(c.error == ERROR_SUCCESS ? number : 7u, read);
  }

  DWORD read = 7;
  // error starts at 0, which equals ERROR_SUCCESS. The check therefore proves that a missing
  // subkey writes ERROR_FILE_NOT_FOUND, just as a missing value does.
  LONG error = 0;
  EXPECT_FALSE(GetRegDWORDValue(HKEY_LOCAL_MACHINE, (key.path() + L"\\missing").c_str(), L"dword",
                                &read, &error));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, error);
  EXPECT_EQ(7u, read);
}

}  // namespace
