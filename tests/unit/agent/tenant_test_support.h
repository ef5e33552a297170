// Shared by the tests of the tenant configuration: a temporary folder, the
// key's policy read from a key of the test's own (unset: the built-in key),
// the log sent to a file of the test's own, and files written and read
// through the program's own cipher.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "agent/tenant/tenant_file.h"
#include "agent/tenant/tenant_text.h"
#include "run/log/log.h"
#include "support/tenant_key_policy.h"
#include "support/test_support.h"

namespace tenant_test {

// The tenant configuration key the agent's installations carry.
constexpr wchar_t kKeyText[] = L"Zk3qP0vLw8RtY2nB4sHd1A==";

class TenantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = folder_.File(L"capture.log");
    SetLogSettings(log_.c_str(), folder_.File(L"capture.bak").c_str(), 0xF, 0);
  }
  void TearDown() override { SetLogSettings(L"", L"", 0, 0); }

  std::wstring LogText() const {
    std::vector<unsigned char> bytes = testing_support::ReadBytes(log_);
    std::wstring text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return text;
  }
  bool LogContains(const std::wstring& part) const {
    return LogText().find(part) != std::wstring::npos;
  }

  // Stores json as the file path holds it.
  static void StoreJson(const std::wstring& path, const std::string& json) {
    std::vector<char> stored(kTenantTextSize, '\0');
    ASSERT_TRUE(EncryptTenantText(json.c_str(), stored.data(), kTenantTextSize));
    ASSERT_TRUE(testing_support::WriteText(path, stored.data()));
  }
  // The JSON object the file path holds.
  static Json::Value LoadJson(const std::wstring& path) {
    std::vector<char> json(kTenantTextSize, '\0');
    EXPECT_TRUE(ReadTenantClientInfo(path.c_str(), json.data(), kTenantTextSize));
    Json::Value object;
    EXPECT_TRUE(Json::Reader().parse(json.data(), object, false));
    return object;
  }

  testing_support::TempFolder folder_;
  testing_support::TenantKeyPolicy policy_;
  std::wstring log_;
};

}  // namespace tenant_test
