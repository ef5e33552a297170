// The self-protection binding and the product key writers: every write of
// the product key happens while this process is trusted, and trust is
// revoked only when it was granted. The scanner's App Paths key, which
// names the product folder, is machine-wide.
#include "product/post_install/self_protection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "post_install_test_support.h"
#include "product/post_install/product_key.h"
#include "support/log_capture.h"

using namespace post_install_test;
using testing_support::LogCapture;
using testing_support::TempFolder;

namespace {

using Calls = std::vector<std::string>;

TEST(SelfProtection, TrustIsAskedOfTheProductsLibraryForThisProcess) {
  InstalledProduct product(12, 5);
  DWORD error = 1;
  EXPECT_TRUE(TrustMe(&error));
  EXPECT_TRUE(UntrustMe(&error));
  std::vector<unsigned char> bytes =
      testing_support::ReadBytes(product.folder() + L"vexaspi.record");
  const std::string record(bytes.begin(), bytes.end());
  const std::string pid = " pid=" + std::to_string(::GetCurrentProcessId()) + " ";
  EXPECT_EQ("trust" + pid + "CType=absent AdminConsoleVersion=absent\r\n" + "untrust" + pid +
                "CType=absent AdminConsoleVersion=absent\r\n",
            record);

  // A refusal comes back with the library's error.
  product.SetSelfProtection(L"refuse", L"1");
  product.SetSelfProtection(L"error", L"1314");
  EXPECT_FALSE(TrustMe(&error));
  EXPECT_EQ(1314u, error);

  // Without the library, or without a registered product folder.
  ::DeleteFileW((product.folder() + L"vexaspi.dll").c_str());
  EXPECT_FALSE(TrustMe(&error));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), error);
  product.scanner().Remove();
  EXPECT_FALSE(TrustMe(nullptr));
}

// App Paths names the product folder; an empty or relative one would have
// Windows look for the library along its search path (the program folder,
// which holds a vexaspi.dll of its own here, or the current folder). Such a
// folder is refused before anything is loaded.
TEST(SelfProtection, ARegisteredFolderThatIsNoFullPathIsRefused) {
  InstalledProduct product(12, 5);
  for (const wchar_t* registered : {L"", L".", L".\\", L"product", L"\\product", L"C:product"}) {
    SCOPED_TRACE(testing_support::Narrow(registered));
    ASSERT_TRUE(product.scanner().SetText(L"Path", registered));
    DWORD error = 0;
    EXPECT_FALSE(TrustMe(&error));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_PATHNAME), error);
    EXPECT_FALSE(UntrustMe(&error));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_PATHNAME), error);
  }
  EXPECT_FALSE(testing_support::FileExists(testing_support::ProgramFolder() + L"vexaspi.record"));
  EXPECT_FALSE(testing_support::FileExists(product.folder() + L"vexaspi.record"));
}

TEST(SelfProtection, ScopedTrustRevokesOnlyGrantedTrustAndOnlyOnce) {
  InstalledProduct product(12, 5);
  {
    ScopedTrust trust;
    EXPECT_TRUE(trust.granted());
    trust.Revoke();
    EXPECT_FALSE(trust.granted());
  }
  EXPECT_EQ((Calls{"trust CType=absent AdminConsoleVersion=absent",
                   "untrust CType=absent AdminConsoleVersion=absent"}),
            product.TrustCalls());

  product.SetSelfProtection(L"refuse", L"1");
  { ScopedTrust refused; }
  EXPECT_EQ(3u, product.TrustCalls().size()) << "a refused trust is not revoked";
  EXPECT_EQ("trust CType=absent AdminConsoleVersion=absent refused", product.TrustCalls().back());
}

TEST(ProductKey, SuiteVersionIsAddedAndRemovedUnderTrust) {
  InstalledProduct product(12, 5);
  ASSERT_TRUE(AddRemoveTDMVersionInRegistry(true));
  EXPECT_EQ(L"7.6.0.12", product.KeyValue(L"AdminConsoleVersion"));
  ASSERT_TRUE(AddRemoveTDMVersionInRegistry(false));
  EXPECT_EQ(L"absent", product.KeyValue(L"AdminConsoleVersion"));
  EXPECT_EQ((Calls{"trust CType=absent AdminConsoleVersion=absent",
                   "untrust CType=absent AdminConsoleVersion=7.6.0.12",
                   "trust CType=absent AdminConsoleVersion=7.6.0.12",
                   "untrust CType=absent AdminConsoleVersion=absent"}),
            product.TrustCalls());

  // Nothing left to delete: the failure is reported, the trust still revoked.
  EXPECT_FALSE(AddRemoveTDMVersionInRegistry(false));
  EXPECT_EQ(6u, product.TrustCalls().size());
}

TEST(ProductKey, RefusedTrustStillWritesAndIsNotRevoked) {
  TempFolder logFolder;
  LogCapture log(logFolder);
  InstalledProduct product(12, 5);
  product.SetSelfProtection(L"refuse", L"1");
  ASSERT_TRUE(AddRemoveTDMVersionInRegistry(true));
  EXPECT_EQ(L"7.6.0.12", product.KeyValue(L"AdminConsoleVersion"));
  EXPECT_EQ(Calls{"trust CType=absent AdminConsoleVersion=absent refused"}, product.TrustCalls());
  EXPECT_TRUE(log.Contains(L"TrustMe failed."));
}

TEST(ProductKey, MissingSuiteVersionWritesNothing) {
  InstalledProduct product(12, 5);
  product.SetSuiteVersion(nullptr);
  EXPECT_FALSE(AddRemoveTDMVersionInRegistry(true));
  EXPECT_EQ(L"absent", product.KeyValue(L"AdminConsoleVersion"));
  EXPECT_EQ(2u, product.TrustCalls().size()) << "granted trust is revoked on failure too";
}

TEST(ProductKey, WritersNameTheKeyAfterTheProgramFoldersProductFile) {
  InstalledProduct product(12, 5);
  ASSERT_TRUE(SetRegistryEntry(L"CType", L"4"));
  EXPECT_EQ(L"4", product.KeyValue(L"CType"));
  // REG_SZ with its terminator.
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, product.key().path().c_str(), 0,
                                           KEY_QUERY_VALUE, &key));
  DWORD type = 0;
  DWORD bytes = 0;
  EXPECT_EQ(ERROR_SUCCESS, ::RegQueryValueExW(key, L"CType", nullptr, &type, nullptr, &bytes));
  ::RegCloseKey(key);
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(4u, bytes);

  ASSERT_TRUE(DeleteRegistryEntry(L"CType"));
  EXPECT_EQ(L"absent", product.KeyValue(L"CType"));
  EXPECT_FALSE(DeleteRegistryEntry(L"CType")) << "no such value";
  EXPECT_FALSE(SetRegistryEntry(nullptr, L"4"));
  EXPECT_FALSE(SetRegistryEntry(L"CType", nullptr));
  EXPECT_FALSE(DeleteRegistryEntry(nullptr));
  EXPECT_TRUE(product.TrustCalls().empty()) << "the writers themselves ask for no trust";
}

}  // namespace
