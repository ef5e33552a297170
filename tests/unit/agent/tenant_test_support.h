// Shared by the tests of the tenant configuration: a temporary folder, the
// key's policy read from a key of the test's own (unset: the built-in key),
// the log captured, and files written and read through the program's own
// cipher.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "agent/tenant/tenant_file.h"
#include "agent/tenant/tenant_text.h"
#include "support/log_capture.h"
#include "support/tenant_key_policy.h"
#include "support/test_support.h"

namespace tenant_test {

// The tenant configuration key the agent's installations carry.
constexpr wchar_t kKeyText[] = L"Zk3qP0vLw8RtY2nB4sHd1A==";

class TenantTest : public ::testing::Test {
 protected:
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
  testing_support::LogCapture log_{folder_};
};

}  // namespace tenant_test
