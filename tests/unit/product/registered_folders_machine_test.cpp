// The product's and the client agent's App Paths entries, and whether the
// installed product belongs to the suite. The App Paths keys are machine-wide
// in the test prefix: each key is written by one test case only.
#include "product/post_install/admin_console_av.h"
#include "product/location/registered_folders.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/product_info_file.h"
#include "product_test_support.h"

using namespace testing_support;
using namespace product_test;

namespace {

std::wstring CVPath() {
  wchar_t folder[kRegisteredFolderSize] = L"unchanged";
  if (!GetCVPath(folder)) return L"<failed>";
  return folder;
}

std::wstring CVPathEx(DWORD capacityBytes, bool view64) {
  wchar_t folder[kRegisteredFolderSize] = L"unchanged";
  if (!GetCVPathEx(folder, capacityBytes, view64)) return L"<failed>";
  return folder;
}

struct AdminConAVResult {
  bool managed;
  bool ctypeFlag;
  bool versionFlag;
};

AdminConAVResult CheckAdminConAV(BYTE major, BYTE minor) {
  AdminConAVResult result = {false, true, true};
  result.managed = IsAdminConAV(AgentVersion{major, minor}, &result.ctypeFlag, &result.versionFlag);
  return result;
}

TEST(ScannerAppPaths, ProductFolderAndManagedProductCheck) {
  ResetProductInfoCheckForTest();
  HklmKey scanner(kScannerKeyPath);
  TempFolder product;
  std::wstring productFolder = product.path();
  productFolder.pop_back();  // registered without a trailing backslash

  // The registered folder, as stored.
  EXPECT_EQ(L"<failed>", CVPath()) << "no key";
  EXPECT_EQ(L"<failed>", CVPathEx(1024, false));
  ASSERT_TRUE(scanner.Create());
  EXPECT_EQ(L"<failed>", CVPath()) << "no Path value";
  ASSERT_TRUE(scanner.SetText(L"Path", std::wstring(511, L'p')));
  EXPECT_EQ(std::wstring(511, L'p'), CVPath());
  ASSERT_TRUE(scanner.SetText(L"Path", std::wstring(512, L'p'), false));
  EXPECT_EQ(L"<failed>", CVPath()) << "no room for the terminator: refused, not cut";
  ASSERT_TRUE(scanner.SetText(L"Path", productFolder));
  EXPECT_EQ(productFolder, CVPath());
  EXPECT_EQ(productFolder, CVPathEx(1024, false));
  EXPECT_EQ(productFolder, CVPathEx(1024, true)) << "App Paths is shared by both views";
  const DWORD fits = static_cast<DWORD>((productFolder.size() + 1) * sizeof(wchar_t));
  EXPECT_EQ(productFolder, CVPathEx(fits, false));
  EXPECT_EQ(L"<failed>", CVPathEx(fits - sizeof(wchar_t), false));

  // The managed-product check: the product's tags name its registry key, the
  // client agent's version comes from MSICONF.DAT beside the program.
  const std::wstring company = UniqueName(L"VexaTestCompany");
  HklmKey companyKey(L"SOFTWARE\\" + company);  // removes the product key's parent at the end
  HklmKey productKey(companyKey.path() + L"\\Shield");
  ASSERT_TRUE(product_fixture::WriteFixtureFile(
      product.File(L"scanchk.dat").c_str(),
      product_fixture::MakeScanchk(Narrow(company), "Shield", 12, 5)));
  const std::wstring msiconf = ProgramFolder() + L"MSICONF.DAT";
  ASSERT_TRUE(
      product_fixture::WriteFixtureFile(msiconf.c_str(), product_fixture::MakeMsiconf(7, 60)));

  struct Case {
    const char* what;
    const wchar_t* ctype;           // null: value missing
    const wchar_t* consoleVersion;  // null: value missing
    BYTE major, minor;              // the version asked about
    AdminConAVResult expected;
  };
  const Case cases[] = {
      {"managed at the agent's version", L"4", L"7.60", 7, 60, {true, true, true}},
      {"not managed", L"3", L"7.60", 7, 60, {false, false, true}},
      {"CType longer than four characters", L"44444", L"7.60", 7, 60, {false, true, true}},
      {"CType missing", nullptr, L"7.60", 7, 60, {false, true, true}},
      {"console version missing", L"4", nullptr, 7, 60, {true, true, false}},
      {"console version of another suite", L"4", L"7.6", 7, 60, {true, true, false}},
      {"agent of another version", L"4", L"7.6", 7, 6, {false, true, true}},
  };
  for (const Case& c : cases) {
    productKey.Remove();
    ASSERT_TRUE(productKey.Create());
    if (c.ctype != nullptr) {
      ASSERT_TRUE(productKey.SetText(L"CType", c.ctype));
    }
    if (c.consoleVersion != nullptr) {
      ASSERT_TRUE(productKey.SetText(L"AdminConsoleVersion", c.consoleVersion));
    }
    AdminConAVResult result = CheckAdminConAV(c.major, c.minor);
    EXPECT_EQ(c.expected.managed, result.managed) << c.what;
    EXPECT_EQ(c.expected.ctypeFlag, result.ctypeFlag) << c.what;
    EXPECT_EQ(c.expected.versionFlag, result.versionFlag) << c.what;
  }

  // A CType that is no text (a number, say) is simply not "4".
  productKey.Remove();
  ASSERT_TRUE(productKey.Create());
  const DWORD four = 4;
  ASSERT_TRUE(productKey.Set(L"CType", REG_DWORD, &four, sizeof four));
  ASSERT_TRUE(productKey.SetText(L"AdminConsoleVersion", L"7.60"));
  AdminConAVResult number = CheckAdminConAV(7, 60);
  EXPECT_FALSE(number.managed);
  EXPECT_FALSE(number.ctypeFlag) << "a numeric CType counts as another value";

  // A five-character version such as 10.12 does not fit the value buffer.
  ASSERT_TRUE(
      product_fixture::WriteFixtureFile(msiconf.c_str(), product_fixture::MakeMsiconf(10, 12)));
  ResetProductInfoCheckForTest();
  ASSERT_TRUE(productKey.SetText(L"CType", L"4"));
  ASSERT_TRUE(productKey.SetText(L"AdminConsoleVersion", L"10.12"));
  AdminConAVResult tenTwelve = CheckAdminConAV(10, 12);
  EXPECT_TRUE(tenTwelve.managed);
  EXPECT_FALSE(tenTwelve.versionFlag);

  // Without the client version, the product key or the product's folder.
  ASSERT_TRUE(::DeleteFileW(msiconf.c_str()));
  EXPECT_FALSE(CheckAdminConAV(10, 12).managed) << "no MSICONF.DAT";
  productKey.Remove();
  EXPECT_FALSE(CheckAdminConAV(10, 12).managed) << "no product key";
  scanner.Remove();
  AdminConAVResult noProduct = CheckAdminConAV(10, 12);
  EXPECT_FALSE(noProduct.managed);
  EXPECT_TRUE(noProduct.ctypeFlag);
  EXPECT_TRUE(noProduct.versionFlag);
  ResetProductInfoCheckForTest();
}

TEST(AgentAppPaths, UnmappedKeyIsReadAsGiven) {
  HklmKey agent(kAgentKeyPath);
  wchar_t folder[kRegisteredFolderSize] = {};
  EXPECT_FALSE(GetCVClientAgentPath(folder));
  ASSERT_TRUE(agent.SetText(L"Path", L"C:\\Corv\\CLAGNT"));
  ASSERT_TRUE(GetCVClientAgentPath(folder));
  EXPECT_STREQ(L"C:\\Corv\\CLAGNT", folder);
}

}  // namespace
