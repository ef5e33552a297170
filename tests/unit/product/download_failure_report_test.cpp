// What a failed build download leaves for the client agent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product/driver/build_fetch.h"
#include "run/report/agent_data_items.h"
#include "run/report/client_blob_data.h"
#include "product_test_support.h"

using namespace testing_support;
using namespace product_test;

namespace {

// Points the agent's app paths at a temporary folder, and removes the status record before and
// after each test.
class DownloadFailureReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(appPaths_.SetFolder(agentFolder_.path()));
    ::DeleteFileW(StatusRecord().c_str());
  }
  void TearDown() override {
    ::DeleteFileW(StatusRecord().c_str());
    ::DeleteFileW(AgentIni().c_str());
    ::DeleteFileW((ProgramFolder() + L"config\\agentstore.ini").c_str());
  }
  static std::wstring StatusRecord() { return ProgramFolder() + L"INSTSTS.JSON"; }
  // Strips each line of InstAct.lst up to and including its first ']'. A line with no ']' is kept
  // whole, because npos + 1 wraps to 0.
  std::vector<std::wstring> Actions() {
    std::vector<std::wstring> texts;
    for (const std::wstring& line : ReadActionRecords(agentFolder_.File(L"InstAct.lst"))) {
      texts.push_back(line.substr(line.find(L']') + 1));
    }
    return texts;
  }
  // The status record's raw bytes, searched below as plain text.
  static std::string RecordText() {
    std::vector<unsigned char> bytes = ReadBytes(StatusRecord());
    return std::string(bytes.begin(), bytes.end());
  }

  TempFolder agentFolder_;
  AgentAppPaths appPaths_;
};

// Each download code yields its own action lines and an "ecd" field in the status record.
TEST_F(DownloadFailureReportTest, ActionsAndRecordFollowTheDownloadCode) {
  struct Case {
    DWORD code;
    std::vector<std::wstring> actions;
    const char* record;
  };
  const Case cases[] = {
      {522, {L"Disk space not avalible.\r\n"}, "\"ecd\":24,"},
      {102,
       {L"Network connectivity error.\r\n", L"Downloading  Build failed.\r\n"},
       "\"ecd\":525,"},
      {105, {L"Server is down.\r\n", L"Downloading  Build failed.\r\n"}, "\"ecd\":525,"},
      {531, {L"Downloading  Build failed.\r\n"}, "\"ecd\":525,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ::DeleteFileW(agentFolder_.File(L"InstAct.lst").c_str());
    ReportDownloadFailure(L"http://127.0.0.1/av/", c.code);
    EXPECT_EQ(Actions(), c.actions);
    EXPECT_NE(RecordText().find(c.record), std::string::npos) << RecordText();
  }
}

// With the agent's PTP status set, the source of the URL goes to item 65,
// adjusted by the source stored there before.
TEST_F(DownloadFailureReportTest, SourceIsStoredOnlyWithThePtpStatusSet) {
  // An otherwise zeroed 8192-byte blob holding primary.test at offset 0 and local.test at offset
  // 2048.
  std::vector<char> sources(8192, '\0');
  std::string primary = "primary.test";
  std::string local = "local.test";
  std::copy(primary.begin(), primary.end(), sources.begin());
  std::copy(local.begin(), local.end(), sources.begin() + 2048);
  ASSERT_TRUE(SetClientBlobData(DB_ID_AV_DOWNLOAD_SOURCES, sources.data(), 8192));
  DWORD stored = 0;

  ReportDownloadFailure(L"http://local.test/av/", 104);
  EXPECT_FALSE(GetClientBlobData(DB_ID_AV_DOWNLOAD_SOURCE, &stored, sizeof stored))
      << "PTP status not set: nothing stored";

  ::WritePrivateProfileStringW(L"AGENT_FLAGS", L"ptpstatus", L"1", AgentIni().c_str());
  ReportDownloadFailure(L"http://local.test/av/", 104);
  ASSERT_TRUE(GetClientBlobData(DB_ID_AV_DOWNLOAD_SOURCE, &stored, sizeof stored));
  EXPECT_EQ(stored, 1u) << "source 3 with nothing stored before becomes 1";

  // A URL on primary.test now stores 2.
  ReportDownloadFailure(L"http://primary.test/av/", 104);
  ASSERT_TRUE(GetClientBlobData(DB_ID_AV_DOWNLOAD_SOURCE, &stored, sizeof stored));
  EXPECT_EQ(stored, 2u);

  // Code 522 leaves the stored 2 in place even though the host is different.
  ReportDownloadFailure(L"http://elsewhere.test/av/", 522);
  ASSERT_TRUE(GetClientBlobData(DB_ID_AV_DOWNLOAD_SOURCE, &stored, sizeof stored));
  EXPECT_EQ(stored, 2u) << "no disk space: the source is left alone";
}

}  // namespace
