// The tenant settings of a new agent's configuration carried into the
// installed agent's copy.
#include "agent/tenant/tenant_prepare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tenant_test_support.h"

using namespace testing_support;
using tenant_test::TenantTest;

namespace {

// The new agent's configuration. Its tenant, locale, password, path, group id and proxy keys are
// expected to win, and newOnly must not be carried over.
const char kNewJson[] =
    "{\"tenantId\":\"NEW-T\",\"locale\":\"fr\",\"password\":\"n3w-Pass\","
    "\"clientInstallationPath\":\"D:\\\\Agent\",\"groupId\":\"NEW-G\",\"isProxySet\":true,"
    "\"proxyServer\":\"new.proxy\",\"proxyPort\":8080,\"proxyUserName\":\"ann\","
    "\"proxyPassword\":\"n3w-Proxy\",\"clientDefaultHeartBeatInterval\":60,"
    "\"validityPeriod\":1000,\"groupName\":\"New group\",\"buildURL\":\"https://new/\","
    "\"newOnly\":1}";

// The installed agent's configuration. Its validityPeriod, groupName, buildURL, heartbeat,
// detectOtherAV and installedOnly must survive the merge.
const char kInstalledJson[] =
    "{\"tenantId\":\"OLD-T\",\"locale\":\"de\",\"password\":\"0ld-Pass\","
    "\"clientInstallationPath\":\"C:\\\\Agent\",\"groupId\":\"OLD-G\",\"isProxySet\":false,"
    "\"proxyServer\":\"\",\"proxyPort\":0,\"proxyUserName\":\"\",\"proxyPassword\":\"\","
    "\"clientDefaultHeartBeatInterval\":300,\"validityPeriod\":86400000,"
    "\"groupName\":\"Old group\",\"buildURL\":\"https://old/\",\"detectOtherAV\":1,"
    "\"installedOnly\":\"kept\"}";

// Each test starts with both files sealed through the cipher in the fixture's folder.
class TenantPrepareTest : public TenantTest {
 protected:
  void SetUp() override {
    TenantTest::SetUp();
    newPath_ = folder_.File(L"new_clagnt.dat");
    installedPath_ = folder_.File(L"clagnt.dat");
    StoreJson(newPath_, kNewJson);
    StoreJson(installedPath_, kInstalledJson);
  }
  std::wstring newPath_;
  std::wstring installedPath_;
};

}  // namespace

TEST_F(TenantPrepareTest, CarriesTheTenantSettingsAndKeepsTheInstalledFilesOwn) {
  const std::vector<unsigned char> newBefore = ReadBytes(newPath_);
  // The first argument is the new file, which is only read; the second is the installed file,
  // whose tenant keys are changed.
  ASSERT_TRUE(PrepareCAPackgerConfig(newPath_.c_str(), installedPath_.c_str()));
  EXPECT_EQ(ReadBytes(newPath_), newBefore) << "the new file is only read";

  const Json::Value o = LoadJson(installedPath_);
  // Carried from the new file.
  EXPECT_EQ(o["tenantId"].asString(), "NEW-T");
  EXPECT_EQ(o["locale"].asString(), "fr");
  EXPECT_EQ(o["password"].asString(), "n3w-Pass");
  EXPECT_EQ(o["clientInstallationPath"].asString(), "D:\\Agent");
  EXPECT_EQ(o["groupId"].asString(), "NEW-G");
  EXPECT_TRUE(o["isProxySet"].asBool());
  EXPECT_EQ(o["proxyServer"].asString(), "new.proxy");
  EXPECT_EQ(o["proxyPort"].asInt(), 8080);
  EXPECT_EQ(o["proxyUserName"].asString(), "ann");
  EXPECT_EQ(o["proxyPassword"].asString(), "n3w-Proxy");
  // The installed file's own.
  EXPECT_EQ(o["validityPeriod"].asInt64(), 86400000);
  EXPECT_EQ(o["groupName"].asString(), "Old group");
  EXPECT_EQ(o["buildURL"].asString(), "https://old/");
  // The new file's heartbeat of 60 is not carried over, so the installed 300 stays.
  EXPECT_EQ(o["clientDefaultHeartBeatInterval"].asInt(), 300) << "a key the program never writes";
  EXPECT_EQ(o["detectOtherAV"].asInt(), 1);
  EXPECT_EQ(o["installedOnly"].asString(), "kept");
  // A key that only the new file has is not added to the installed file.
  EXPECT_FALSE(o.isMember("newOnly"));

  EXPECT_TRUE(log_.Contains(L"Start"));
  // Neither file's passwords nor the opening of the key text may appear in the log.
  for (const wchar_t* secret : {L"n3w-", L"0ld-", L"Zk3q"}) {
    EXPECT_EQ(log_.Text().find(secret), std::wstring::npos) << Narrow(secret);
  }
}

TEST_F(TenantPrepareTest, MissingPathsAreInvalidInput) {
  const struct {
    const wchar_t* fresh;
    const wchar_t* installed;
  } cases[] = {{nullptr, L"x"}, {L"", L"x"}, {L"x", nullptr}, {L"x", L""}};
  for (const auto& c : cases) EXPECT_FALSE(PrepareCAPackgerConfig(c.fresh, c.installed));
  EXPECT_TRUE(log_.Contains(L"Invalid input"));
}

TEST_F(TenantPrepareTest, AnUnreadableFileFailsAndLeavesTheInstalledFileAsItWas) {
  const std::vector<unsigned char> installedBefore = ReadBytes(installedPath_);
  // Each case spoils one file. An empty bytes value means the file is deleted rather than
  // rewritten.
  struct {
    const char* name;
    std::wstring* path;
    std::string bytes;
    const wchar_t* logged;
  } const cases[] = {
      {"new file bad padding", &newPath_, "kBKOEiSNNpk=", L"ReadTenantClientInfo failed for ("},
      {"new file missing", &newPath_, "", L"ReadTenantClientInfo failed for ("},
      {"installed file bad Base64", &installedPath_, "KH4vaURIfnzMnBwP8uNNLi1PVaYVszl*",
       L"ReadTenantClientInfo failed for ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> saved = ReadBytes(*c.path);
    if (c.bytes.empty()) {
      ASSERT_TRUE(::DeleteFileW(c.path->c_str()));
    } else {
      ASSERT_TRUE(WriteText(*c.path, c.bytes));
    }
    const std::vector<unsigned char> installed = ReadBytes(installedPath_);
    EXPECT_FALSE(PrepareCAPackgerConfig(newPath_.c_str(), installedPath_.c_str()));
    EXPECT_EQ(ReadBytes(installedPath_), installed);
    // Builds the expected line as the logged prefix, then the spoiled file's path, then a closing
    // parenthesis, so the log must name the file that failed.
    EXPECT_TRUE(log_.Contains(c.logged + *c.path + L")"));
    // Restores the spoiled file, so the next case starts from two valid files.
    ASSERT_TRUE(WriteBytes(*c.path, saved));
  }
  // A new file that deciphers but has no tenantId fails at parsing; the log names that file, and
  // the installed file keeps its original bytes.
  StoreJson(newPath_, "{\"groupId\":\"G\"}");
  EXPECT_FALSE(PrepareCAPackgerConfig(newPath_.c_str(), installedPath_.c_str()));
  EXPECT_TRUE(log_.Contains(L"ParseTenantClientInfo failed for (" + newPath_ + L")"));
  EXPECT_EQ(ReadBytes(installedPath_), installedBefore);
}
