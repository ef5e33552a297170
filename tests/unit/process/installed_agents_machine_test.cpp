// Installed client agents as App Paths lists them, and the folders there.
#include "process/agents/installed_agents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os_override.h"
#include "process/agents/app_path_lookup.h"
#include "test_service.h"

using process_test::AppPathsEntry;

namespace {

using VersionPair = std::pair<int, int>;

std::vector<VersionPair> Listed(const InstalledAgentList& list) {
  std::vector<VersionPair> versions;
  for (BYTE i = 0; i < list.count; ++i) {
    versions.emplace_back(list.versions[i].major, list.versions[i].minor);
  }
  return versions;
}

std::vector<VersionPair> Sorted(std::vector<VersionPair> versions) {
  std::sort(versions.begin(), versions.end());
  return versions;
}

struct Entries {
  std::vector<std::unique_ptr<AppPathsEntry>> entries;
  bool Add(const wchar_t* name, REGSAM view = 0) {
    entries.push_back(std::make_unique<AppPathsEntry>(name, L"C:\\Agent\\", view));
    return entries.back()->created();
  }
};

}  // namespace

TEST(InstalledAgents, NamesOfTheServiceExecutablesGiveTheVersions) {
  Entries entries;
  ASSERT_TRUE(entries.Add(L"vexasrvc.exe"));
  ASSERT_TRUE(entries.Add(L"vexasrvc706.exe"));
  ASSERT_TRUE(entries.Add(L"vexasrvc1013.exe"));
  ASSERT_TRUE(entries.Add(L"VEXASRVC760.EXE"));   // compared in lower case
  ASSERT_TRUE(entries.Add(L"vexasrvcnote.txt"));  // no digits: 3.0 again, listed once
  ASSERT_TRUE(entries.Add(L"othersrvc706.exe"));  // not an agent

  InstalledAgentList list = {};
  DWORD error = 1;
  ASSERT_TRUE(IsClientAgentInstalled(&list, &error));
  EXPECT_EQ(0u, error);
  EXPECT_EQ((std::vector<VersionPair>{{3, 0}, {7, 6}, {7, 60}, {10, 13}}), Sorted(Listed(list)));
}

// App Paths is one key for both registry views: entries made through either
// view are seen by both, and each version is listed once, also on a 64-bit
// Windows where both views are searched.
TEST(InstalledAgents, BothRegistryViewsListEachVersionOnce) {
  Entries entries;
  ASSERT_TRUE(entries.Add(L"vexasrvc706.exe", KEY_WOW64_32KEY));
  ASSERT_TRUE(entries.Add(L"vexasrvc1013.exe", KEY_WOW64_64KEY));
  const std::vector<VersionPair> expected = {{7, 6}, {10, 13}};

  InstalledAgentList list = {};
  DWORD error = 1;
  ASSERT_TRUE(IsClientAgentInstalled(&list, &error));
  EXPECT_EQ(expected, Sorted(Listed(list))) << "64-bit Windows: both views";

  OsOverride os;
  os.Set32BitOS();
  ASSERT_TRUE(IsClientAgentInstalled(&list, &error));
  EXPECT_EQ(expected, Sorted(Listed(list))) << "32-bit Windows: one view";
}

TEST(InstalledAgents, AtMostFiveVersionsAreRecorded) {
  Entries entries;
  for (const wchar_t* name : {L"vexasrvc700.exe", L"vexasrvc701.exe", L"vexasrvc702.exe",
                              L"vexasrvc703.exe", L"vexasrvc704.exe", L"vexasrvc705.exe"}) {
    ASSERT_TRUE(entries.Add(name));
  }
  InstalledAgentList list = {};
  DWORD error = 1;
  ASSERT_TRUE(IsClientAgentInstalled(&list, &error));
  EXPECT_EQ(kMaxInstalledAgents, list.count);
  std::vector<VersionPair> listed = Listed(list);
  EXPECT_EQ(listed.end(), std::unique(listed.begin(), listed.end()));
}

TEST(InstalledAgents, UnreadableVersionTexts) {
  {
    // More than nine characters after the stem fail the whole listing.
    Entries entries;
    ASSERT_TRUE(entries.Add(L"vexasrvc1234567890.exe"));
    InstalledAgentList list = {};
    DWORD error = 0;
    EXPECT_FALSE(IsClientAgentInstalled(&list, &error));
    EXPECT_NE(0u, error);
  }
  {
    // A number whose major does not fit a byte is no agent of ours: it is
    // skipped, not wrapped into another version.
    Entries entries;
    ASSERT_TRUE(entries.Add(L"vexasrvc25606.exe"));  // would wrap to 0.6
    ASSERT_TRUE(entries.Add(L"vexasrvc706.exe"));
    InstalledAgentList list = {};
    DWORD error = 1;
    ASSERT_TRUE(IsClientAgentInstalled(&list, &error));
    EXPECT_EQ((std::vector<VersionPair>{{7, 6}}), Listed(list));
  }
}

TEST(InstalledAgents, TheFirstOlderVersionIsTheOldAgent) {
  Entries entries;
  ASSERT_TRUE(entries.Add(L"vexasrvc1001.exe"));
  ASSERT_TRUE(entries.Add(L"vexasrvc706.exe"));
  InstalledAgentList list = {};
  DWORD error = 0;
  ASSERT_TRUE(IsClientAgentInstalled(&list, &error));
  ASSERT_EQ(2, list.count);
  const VersionPair first(list.versions[0].major, list.versions[0].minor);

  struct Case {
    AgentVersion current;
    bool found;
    VersionPair old;
  };
  const Case kCases[] = {
      {{7, 60}, true, {7, 6}},  // 10.1 is newer, 7.6 older
      {{10, 2}, true, first},   // both older: the first listed
      {{7, 6}, false, {0, 0}},  // equal is not older
      {{7, 5}, false, {0, 0}},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(testing::Message() << int(test.current.major) << "." << int(test.current.minor));
    AgentVersion old = {0, 0};
    EXPECT_EQ(test.found, IsOldClientAgentInstalled(&test.current, &old, &error));
    EXPECT_EQ(test.old, VersionPair(old.major, old.minor));
  }
}

TEST(AgentAppPath, FolderIsThePathValueUpToItsLastBackslash) {
  struct Case {
    const wchar_t* key;
    const wchar_t* path;
    bool result;
    const wchar_t* folder;
  };
  const Case kCases[] = {
      {L"vexasrvc.exe", L"C:\\Program Files\\Agent 3\\", true, L"C:\\Program Files\\Agent 3"},
      {L"vexasrvc706.exe", L"C:\\Agent\\vexasrvc706.exe", true, L"C:\\Agent"},
      {L"vexasrvc1013.exe", L"C:\\Agent", true, L"C:"},
      {L"VEXASRVC760.EXE", L"D:\\Old\\", true, L"D:\\Old"},
      {L"vexasrvc705.exe", L"no backslash", false, L""},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(testing_support::Narrow(test.key));
    AppPathsEntry entry(test.key, test.path);
    ASSERT_TRUE(entry.created());
    for (DWORD retry : {0u, 1u}) {
      wchar_t folder[MAX_PATH] = L"unchanged";
      EXPECT_EQ(test.result, GetRegAppPath(entry.key().c_str(), folder, MAX_PATH, retry) != 0);
      EXPECT_STREQ(test.folder, folder);
    }
  }
}

TEST(AgentAppPath, MissingKeysAndUnusableValuesFail) {
  wchar_t folder[MAX_PATH] = L"unchanged";
  const std::wstring missing = std::wstring(process_test::kTestAppPathsKey) + L"vexasrvc799.exe";
  for (DWORD retry : {0u, 1u}) {
    EXPECT_FALSE(GetRegAppPath(missing.c_str(), folder, MAX_PATH, retry));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
  }

  AppPathsEntry entry(L"vexasrvc798.exe", L"C:\\A long agent folder\\");
  ASSERT_TRUE(entry.created());
  // Too long for the buffer: refused, not cut to "C:\A long".
  wchar_t small[12] = L"unchanged";
  EXPECT_FALSE(GetRegAppPath(entry.key().c_str(), small, 12, 1));
  EXPECT_STREQ(L"", small);

  const DWORD number = 7;
  ASSERT_TRUE(entry.SetPath(REG_DWORD, &number, sizeof number));
  EXPECT_FALSE(GetRegAppPath(entry.key().c_str(), folder, MAX_PATH, 1));

  // A value stored without its terminator is read whole and terminated.
  const wchar_t unterminated[] = {L'C', L':', L'\\', L'X', L'\\'};
  ASSERT_TRUE(entry.SetPath(REG_SZ, unterminated, sizeof unterminated));
  EXPECT_TRUE(GetRegAppPath(entry.key().c_str(), folder, MAX_PATH, 1));
  EXPECT_STREQ(L"C:\\X", folder);
}
