// The stored form of the tenant configuration: padding, cipher, Base64 and
// the key (built in, or set by policy).
#include "agent/tenant/tenant_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tenant_test_support.h"

using tenant_test::TenantTest;

namespace {

class TenantTextTest : public TenantTest {
 protected:
  static std::string Encrypt(const std::string& json) {
    std::vector<char> stored(kTenantTextSize, 'x');
    EXPECT_TRUE(EncryptTenantText(json.c_str(), stored.data(), kTenantTextSize));
    return stored.data();
  }
  static bool Decrypt(const std::string& stored, std::string* json) {
    std::vector<char> out(kTenantTextSize, 'x');
    const bool ok = DecryptTenantText(stored.c_str(), static_cast<DWORD>(stored.size()), out.data(),
                                      kTenantTextSize);
    *json = out.data();
    return ok;
  }
};

}  // namespace

// Expected texts made independently: openssl enc -bf-ecb with the key's 16
// bytes (PKCS#5 padding is the file's n bytes of value n), then Base64.
TEST_F(TenantTextTest, MatchesTheCipherComputedIndependently) {
  struct {
    const char* json;
    const char* stored;
  } const cases[] = {
      {"{\"tenantId\":\"T1\"}", "KH4vaURIfnyMzOg6m0FncLkSrPfOo/9b"},
      // 16 characters: a whole block of padding, 24 bytes, 32 characters.
      {"{\"tenantId\":\"T\"}", "KH4vaURIfnzMnBwP8uNNLi1PVaYVszlG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(Encrypt(c.json), c.stored);
    std::string json;
    ASSERT_TRUE(Decrypt(c.stored, &json));
    EXPECT_EQ(json, c.json);
  }
}

TEST_F(TenantTextTest, EveryLengthAroundTheBlockSizeRoundTrips) {
  for (size_t length = 0; length <= 25; ++length) {
    SCOPED_TRACE(length);
    const std::string json(length, 'j');
    const std::string stored = Encrypt(json);
    EXPECT_EQ(stored.size(), ((length / 8 + 1) * 8 + 2) / 3 * 4);
    std::string back;
    ASSERT_TRUE(Decrypt(stored, &back));
    EXPECT_EQ(back, json);
  }
}

TEST_F(TenantTextTest, MalformedStoredTextsFail) {
  struct {
    const char* name;
    std::string stored;
  } const cases[] = {
      {"empty", ""},
      {"stray character", "KH4vaURIfnzMnBwP8uNNLi1PVaYVszl*"},
      {"not a multiple of 4", "KH4vaURIfnzMnBwP8uNNLi1PVaYVszl"},
      {"padding inside", "KH4v=URIfnzMnBwP8uNNLi1PVaYVszlG"},
      {"line break", "KH4vaURIfnzMnBwP\n8uNNLi1PVaYVszlG"},
      {"12 bytes: not a multiple of 8", "KH4vaURIfnzMnBwP"},
      {"last byte 9", "kBKOEiSNNpk="},
      {"last byte 0", "DHn0zmGAFLE="},
      {"longer than the file may be", std::string(2052, 'A')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string json = "unchanged";
    EXPECT_FALSE(Decrypt(c.stored, &json));
    EXPECT_EQ(json, "") << "the output is cleared";
  }
}

TEST_F(TenantTextTest, DecipheredTextMustFitTheOutput) {
  const std::string stored = Encrypt("0123456789");  // 16 bytes of ciphertext
  std::vector<char> out(16, 'x');
  EXPECT_TRUE(DecryptTenantText(stored.c_str(), static_cast<DWORD>(stored.size()), out.data(), 16));
  EXPECT_STREQ(out.data(), "0123456789");
  EXPECT_FALSE(
      DecryptTenantText(stored.c_str(), static_cast<DWORD>(stored.size()), out.data(), 15));
}

TEST_F(TenantTextTest, ResultThatDoesNotFitTheBufferFails) {
  // 32 characters of Base64 and the terminator: 33 bytes, which the buffer
  // really has (a smaller buffer told 33 would be overrun).
  std::vector<char> stored(33, 'x');
  EXPECT_TRUE(EncryptTenantText("{\"tenantId\":\"T\"}", stored.data(), 33));
  EXPECT_FALSE(EncryptTenantText("{\"tenantId\":\"T\"}", stored.data(), 32));
  EXPECT_EQ(stored[0], '\0');
  // 1528 bytes of text need 1536 bytes of ciphertext: 2048 characters, no room
  // for the terminator.
  std::vector<char> big(kTenantTextSize, 'x');
  EXPECT_FALSE(EncryptTenantText(std::string(1528, 'j').c_str(), big.data(), kTenantTextSize));
  EXPECT_TRUE(EncryptTenantText(std::string(1527, 'j').c_str(), big.data(), kTenantTextSize));
}

// Another suite's key, set by an administrator's policy, replaces the
// built-in one: a file sealed with it is read only while the policy holds it.
TEST_F(TenantTextTest, PolicyKeyReplacesTheBuiltInKey) {
  const std::string builtIn = Encrypt("{\"tenantId\":\"T1\"}");
  ASSERT_TRUE(policy_.Set(L"EBESExQVFhcYGRobHB0eHw=="));
  const std::string sealed = Encrypt("{\"tenantId\":\"T1\"}");
  EXPECT_NE(sealed, builtIn);
  std::string json;
  ASSERT_TRUE(Decrypt(sealed, &json));
  EXPECT_EQ(json, "{\"tenantId\":\"T1\"}");
  EXPECT_TRUE(log_.Contains(L"The tenant configuration key is taken from the policy."));

  policy_.Clear();
  EXPECT_EQ(Encrypt("{\"tenantId\":\"T1\"}"), builtIn);
  EXPECT_FALSE(Decrypt(sealed, &json) && json == "{\"tenantId\":\"T1\"}");
  EXPECT_FALSE(log_.Contains(L"EBESExQVFhcYGRobHB0eHw"));
}

// A policy value that is not a usable key fails: the built-in key would not
// read the files of the suite that set it.
TEST_F(TenantTextTest, MalformedPolicyKeyFailsWithALogLineAndNoKeyText) {
  const std::string stored = Encrypt("{\"tenantId\":\"T1\"}");
  struct {
    const char* name;
    const wchar_t* key;
  } const cases[] = {
      {"not Base64", L"Zk3qP0vLw8RtY2nB4sHd1A=*"},
      {"too short", L"Zk3qP0vLw8RtY2nB4sHd"},
      {"too long", L"Zk3qP0vLw8RtY2nB4sHd1A==Zk3q"},
      {"empty", L""},
      {"not ASCII", L"Zk3qP0vLw8RtY2nB4sHd1A\u00e9="},
      {"a zero byte within the first 8", L"Zk3qPwBLw8RtY2nB4sHd1A=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(policy_.Set(c.key));
    std::string json;
    EXPECT_FALSE(Decrypt(stored, &json));
    std::vector<char> out(kTenantTextSize, 'x');
    EXPECT_FALSE(EncryptTenantText("{}", out.data(), kTenantTextSize));
    EXPECT_EQ(out[0], '\0');
  }
  const DWORD number = 16;
  ASSERT_TRUE(policy_.SetRaw(REG_DWORD, &number, sizeof number));
  std::string json;
  EXPECT_FALSE(Decrypt(stored, &json));
  EXPECT_TRUE(log_.Contains(L"The tenant key policy value cannot be read - errorcode(1804)."));
  EXPECT_TRUE(log_.Contains(L"The tenant configuration key is malformed"));
  EXPECT_FALSE(log_.Contains(L"Zk3q"));
  EXPECT_FALSE(log_.Contains(L"P0vLw8RtY2nB4sHd"));
}

TEST_F(TenantTextTest, KeyBytesAfterAZeroByteAreNotUsed) {
  // Bytes 0-7 of the key, a zero byte, then anything: both keys are the same
  // 8-byte key to the cipher.
  ASSERT_TRUE(policy_.Set(L"Zk3qP0vLw8QAY2nB4sHd1A=="));
  const std::string first = Encrypt("{\"tenantId\":\"T1\"}");
  ASSERT_TRUE(policy_.Set(L"Zk3qP0vLw8QA/////////w=="));
  EXPECT_EQ(Encrypt("{\"tenantId\":\"T1\"}"), first);
  policy_.Clear();
  EXPECT_NE(Encrypt("{\"tenantId\":\"T1\"}"), first);
}
