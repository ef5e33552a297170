// The product-version library prodver.dll: ordinals and config\prodver.ini.
#include <gtest/gtest.h>

#include <string>

#include "prodver.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Settings file prodver.dll reads; deleted before and after each test so the "nothing configured"
// cases hold.
std::wstring ProdverIni() { return ProgramFolder() + L"config\\prodver.ini"; }

class ProdverTest : public ::testing::Test {
 protected:
  void SetUp() override { ::DeleteFileW(ProdverIni().c_str()); }
  void TearDown() override { ::DeleteFileW(ProdverIni().c_str()); }
  static void Seed(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    ASSERT_TRUE(::WritePrivateProfileStringW(section, key, value, ProdverIni().c_str()));
  }
};

// The three prodver.dll functions resolve only by ordinal; a lookup by name must return null.
TEST(ProdverExportsTest, FunctionsAreExportedByOrdinalOnly) {
  HMODULE library = ::GetModuleHandleW(L"prodver.dll");
  ASSERT_NE(library, nullptr);
  const struct {
    WORD ordinal;
    const char* name;
  } kExports[] = {{8, "MapRegistryKeyPath"}, {20, "GetProductVersion"}, {22, "GetVersionString"}};
  for (const auto& entry : kExports) {
    EXPECT_NE(::GetProcAddress(library, MAKEINTRESOURCEA(entry.ordinal)), nullptr) << entry.name;
    EXPECT_EQ(::GetProcAddress(library, entry.name), nullptr) << entry.name;
  }
}

TEST_F(ProdverTest, VersionStringIsTheSuiteVersionAndMustFitWhole) {
  wchar_t text[260] = {};
  EXPECT_FALSE(GetVersionString(text, 260));  // nothing configured
  Seed(L"SUITE", L"version", L"7.6.0.12");
  EXPECT_TRUE(GetVersionString(text, 260));
  EXPECT_STREQ(text, L"7.6.0.12");
  EXPECT_FALSE(GetVersionString(text, 8));
  EXPECT_STREQ(text, L"");
  EXPECT_TRUE(GetVersionString(text, 9));
  EXPECT_FALSE(GetVersionString(nullptr, 260));
}

// A null path reads [PRODUCT] version; a folder path reads [AGENT] version from that folder's
// config; a folder that does not exist fails. Versions are major.minor, each part from 0 to 255.
TEST_F(ProdverTest, ProductVersionWithoutPathIsTheProductsAndWithPathTheAgents) {
  ProductVersion version = {9, 9};
  EXPECT_FALSE(GetProductVersion(nullptr, &version));
  Seed(L"PRODUCT", L"version", L"12.5");
  Seed(L"AGENT", L"version", L"7.60");
  EXPECT_TRUE(GetProductVersion(nullptr, &version));
  EXPECT_EQ(version.major, 12);
  EXPECT_EQ(version.minor, 5);
  EXPECT_TRUE(GetProductVersion(ProgramFolder().c_str(), &version));
  EXPECT_EQ(version.major, 7);
  EXPECT_EQ(version.minor, 60);
  EXPECT_FALSE(GetProductVersion((ProgramFolder() + L"no such folder").c_str(), &version));
  EXPECT_FALSE(GetProductVersion(nullptr, nullptr));

  // These are refused in turn: no dot, a minor of 256, three parts, a non-digit major, an empty
  // major and an empty value; after each failure major is still the 1 set before the call.
  for (const wchar_t* bad : {L"7", L"7.256", L"7.6.1", L"x.1", L".5", L""}) {
    Seed(L"PRODUCT", L"version", bad);
    version = {1, 1};
    EXPECT_FALSE(GetProductVersion(nullptr, &version)) << Narrow(bad);
    EXPECT_EQ(version.major, 1);
  }
}

// With no [REGISTRY_MAP] entry the path is copied back unchanged.
TEST_F(ProdverTest, RegistryKeyPathsMapToThemselvesUnlessConfigured) {
  const wchar_t kAppPath[] =
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VEXASRVC.EXE";
  wchar_t path[512] = {};
  EXPECT_TRUE(MapRegistryKeyPath(kAppPath, path, 512));
  EXPECT_STREQ(path, kAppPath);

  const wchar_t kMapped[] = L"SOFTWARE\\Norvale\\Agent\\App Paths\\VEXASRVC.EXE";
  // The key is seeded in lower case, yet the mixed-case path still finds the mapped value.
  Seed(L"REGISTRY_MAP", L"software\\microsoft\\windows\\currentversion\\app paths\\vexasrvc.exe",
       kMapped);
  EXPECT_TRUE(MapRegistryKeyPath(kAppPath, path, 512));
  EXPECT_STREQ(path, kMapped);

  // A buffer exactly as long as the mapped text leaves no room for the terminator, so the call
  // fails and empties the buffer.
  EXPECT_FALSE(MapRegistryKeyPath(kAppPath, path, static_cast<DWORD>(wcslen(kMapped))));
  EXPECT_STREQ(path, L"");
  EXPECT_FALSE(MapRegistryKeyPath(nullptr, path, 512));
  EXPECT_FALSE(MapRegistryKeyPath(kAppPath, nullptr, 512));
}

}  // namespace
