// What a failed client-agent package download leaves behind: the packages
// up to the failing one and the manifest are removed, nothing else.
#include "agent/upgrade/agent_package_cleanup.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "support/test_support.h"

using testing_support::FileExists;
using testing_support::TempFolder;
using testing_support::WriteText;

namespace {

// A table whose packages carry these names.
AgentPackageTable TableOf(const wchar_t* setup, const wchar_t* product, const wchar_t* config) {
  AgentPackageTable table;
  const wchar_t* names[kAgentPackageCount] = {setup, product, config};
  for (int index = 0; index < kAgentPackageCount; ++index) {
    wcsncpy_s(table.packages[index].info.fileName, MAX_PATH, names[index], _TRUNCATE);
  }
  return table;
}

}  // namespace

// The files of the packages and the manifest, and one that is not theirs.
class AgentPackageCleanUp : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* name :
         {L"setup.exe", L"cvntdesk.exe", L"clagnt.dat", L"vexadef.ini", L"other.txt"}) {
      ASSERT_TRUE(WriteText(folder_.File(name), "bytes"));
    }
  }
  std::wstring Manifest() const { return folder_.File(L"vexadef.ini"); }

  TempFolder folder_;
};

TEST_F(AgentPackageCleanUp, FailureAtTheSecondPackageRemovesItAndTheFirstAndTheManifest) {
  ASSERT_TRUE(::SetFileAttributesW(folder_.File(L"setup.exe").c_str(), FILE_ATTRIBUTE_READONLY));
  const AgentPackageTable table = TableOf(L"setup.exe", L"cvntdesk.exe", L"clagnt.dat");

  CleanUpAgentPackages(folder_.path().c_str(), table, AGENT_PACKAGE_PRODUCT, Manifest().c_str());

  EXPECT_FALSE(FileExists(folder_.File(L"setup.exe"))) << "read-only, removed all the same";
  EXPECT_FALSE(FileExists(folder_.File(L"cvntdesk.exe")));
  EXPECT_FALSE(FileExists(Manifest()));
  EXPECT_TRUE(FileExists(folder_.File(L"clagnt.dat"))) << "a later package is not touched";
  EXPECT_TRUE(FileExists(folder_.File(L"other.txt")));
}

TEST_F(AgentPackageCleanUp, FailureAtTheFirstPackageLeavesTheOthers) {
  const AgentPackageTable table = TableOf(L"setup.exe", L"cvntdesk.exe", L"clagnt.dat");

  CleanUpAgentPackages(folder_.path().c_str(), table, AGENT_PACKAGE_SETUP, Manifest().c_str());

  EXPECT_FALSE(FileExists(folder_.File(L"setup.exe")));
  EXPECT_FALSE(FileExists(Manifest()));
  EXPECT_TRUE(FileExists(folder_.File(L"cvntdesk.exe")));
  EXPECT_TRUE(FileExists(folder_.File(L"clagnt.dat")));
}

// Names not yet read (empty), files never fetched and names that would
// leave the folder are passed over; the manifest still goes.
TEST_F(AgentPackageCleanUp, NamesThatAreMissingOrLeaveTheFolderAreSkipped) {
  const std::wstring inner = folder_.File(L"inner\\");
  ASSERT_TRUE(::CreateDirectoryW(inner.c_str(), nullptr));
  const AgentPackageTable table = TableOf(L"..\\other.txt", L"absent.exe", L"");

  CleanUpAgentPackages(inner.c_str(), table, AGENT_PACKAGE_CONFIG, Manifest().c_str());

  EXPECT_TRUE(FileExists(folder_.File(L"other.txt"))) << "outside the download folder";
  EXPECT_TRUE(FileExists(inner)) << "an empty name is not the folder itself";
  EXPECT_FALSE(FileExists(Manifest()));
}
