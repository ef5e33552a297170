// The client agent's folder through the product-version library's key mapping.
#include "product/location/registered_folders.h"

#include <gtest/gtest.h>

#include <string>

#include "product_test_support.h"

using namespace testing_support;
using namespace product_test;

namespace {

// A missing mapped key fails. A stored folder comes back as written. A 512-character text and a
// REG_DWORD value are both refused.
TEST(AgentFolder, ReadFromTheMappedKeyAsStored) {
  AgentAppPaths appPaths;
  // The buffer starts with a marker text and is kRegisteredFolderSize characters long.
  wchar_t folder[kRegisteredFolderSize] = L"unchanged";
  EXPECT_FALSE(GetCVClientAgentPath(folder)) << "mapped key missing";
  ASSERT_TRUE(appPaths.SetFolder(L"C:\\Corv\\CLAGNT"));
  ASSERT_TRUE(GetCVClientAgentPath(folder));
  EXPECT_STREQ(L"C:\\Corv\\CLAGNT", folder);

  // The text is refused, not truncated into folder.
  ASSERT_TRUE(appPaths.key().SetText(L"Path", std::wstring(512, L'p'), false));
  EXPECT_FALSE(GetCVClientAgentPath(folder)) << "refused, not cut";
  const DWORD number = 7;
  ASSERT_TRUE(appPaths.key().Set(L"Path", REG_DWORD, &number, sizeof number));
  EXPECT_FALSE(GetCVClientAgentPath(folder)) << "not a text";
}

}  // namespace
