// The installation status record INSTSTS.JSON in the client agent root folder.
#include "product/records/status_record.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "product/records/status_record_builder.h"
#include "product_test_support.h"

using namespace testing_support;
using namespace product_test;

namespace {

// Fixture that points the agent settings file's FOLDERS rootdir at a temporary folder, so the
// functions under test write INSTSTS.JSON there; TearDown deletes that settings file again.
class StatusRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(::WritePrivateProfileStringW(L"FOLDERS", L"rootdir", root_.path().c_str(),
                                             AgentIni().c_str()));
  }
  void TearDown() override { ::DeleteFileW(AgentIni().c_str()); }
  std::string Record() {
    std::vector<unsigned char> bytes = ReadBytes(root_.File(L"INSTSTS.JSON"));
    return std::string(bytes.begin(), bytes.end());
  }
  // The record with its time member replaced by "T", after checking that the
  // time is now, in milliseconds of whole seconds.
  std::string WithoutTime(const std::string& record) {
    std::smatch match;
    static const std::regex time("\"dt\":([0-9]+),");
    if (!std::regex_search(record, match, time)) {
      ADD_FAILURE() << "no time in " << record;
      return record;
    }
    // The digits between "dt": and the next comma; the pattern needs dt to be followed by another
    // member, as it is in every record written here.
    long long milliseconds = std::stoll(match[1]);
    // A multiple of 1000 shows the stored time keeps whole seconds and drops the milliseconds.
    EXPECT_EQ(0, milliseconds % 1000);
    // Allows 60 seconds between writing the record and this check.
    EXPECT_NEAR(static_cast<double>(std::time(nullptr)), milliseconds / 1000.0, 60.0);
    return match.prefix().str() + "\"dt\":T," + match.suffix().str();
  }

  TempFolder root_;
};

TEST_F(StatusRecordTest, RecordOfA502IsCompactSortedAndEndsWithLineFeed) {
  ASSERT_TRUE(WriteErrorLogInJson(502));
  EXPECT_EQ("{\"app\":1,\"dt\":T,\"dtl\":\"avisdtl12\",\"ecd\":502,\"hr\":\"avishr2\"}\n",
            WithoutTime(Record()));
}

TEST_F(StatusRecordTest, EachCodeGetsItsDetailKeyAndOnlyTheLastRecordStays) {
  struct Case {
    DWORD code;
    const char* detail;  // null: no record
  };
  // Codes whose detail is null must make the call return false and leave the file as it was, so
  // expected is updated only for codes that have a detail.
  const Case cases[] = {
      {117, "avisdtl9"},   {131, "avisdtl9"},   {507, "avisdtl9"},   {24, "avisdtl23"},
      {125, "avisdtl23"},  {130, "avisdtl23"},  {127, "avisdtl13"},  {128, "avisdtl13"},
      {525, "avisdtl200"}, {561, "avisdtl201"}, {500, "avisdtl202"}, {503, "avisdtl202"},
      {504, "avisdtl202"}, {505, "avisdtl202"}, {531, "avisdtl202"}, {551, "avisdtl202"},
      {552, "avisdtl202"}, {558, "avisdtl202"}, {501, nullptr},      {0, nullptr},
      {126, nullptr},      {129, nullptr},      {506, nullptr},      {0x10000 + 502, nullptr},
  };
  // The baseline record from 502 carries hr "avishr2", while every code in the table expects
  // "avishr1"; an unchanged baseline therefore shows that no record was written.
  ASSERT_TRUE(WriteErrorLogInJson(502));
  std::string expected = WithoutTime(Record());
  for (const Case& c : cases) {
    EXPECT_EQ(c.detail != nullptr, WriteErrorLogInJson(c.code)) << c.code;
    if (c.detail != nullptr) {
      expected = "{\"app\":1,\"dt\":T,\"dtl\":\"" + std::string(c.detail) +
                 "\",\"ecd\":" + std::to_string(c.code) + ",\"hr\":\"avishr1\"}\n";
    }
    EXPECT_EQ(expected, WithoutTime(Record())) << c.code;
  }
}

TEST_F(StatusRecordTest, CodeWithoutDetailLeavesTheInstallersOwnRecord) {
  // Its spacing and its "from" member differ from what the writer produces, so a byte-for-byte
  // match shows the file was not touched.
  const std::string installers = "{\"ecd\":117, \"from\":\"setup\"}";
  ASSERT_TRUE(WriteText(root_.File(L"INSTSTS.JSON"), installers));
  EXPECT_FALSE(WriteErrorLogInJson(501));
  EXPECT_EQ(installers, Record());
}

TEST_F(StatusRecordTest, RecordIsReplacedWholeAndNeedsTheRootFolder) {
  // A file longer than "{}\n" checks that the old content is truncated, not just overwritten at
  // its start.
  ASSERT_TRUE(WriteText(root_.File(L"INSTSTS.JSON"), std::string(1000, ' ')));
  EXPECT_TRUE(WriteInstallationInfoInInststs("{}\n"));
  EXPECT_EQ("{}\n", Record());
  EXPECT_FALSE(WriteInstallationInfoInInststs(nullptr));

  // An empty root folder setting makes the agent library fail.
  ASSERT_TRUE(::WritePrivateProfileStringW(L"FOLDERS", L"rootdir", L"", AgentIni().c_str()));
  EXPECT_FALSE(WriteInstallationInfoInInststs("{}\n"));
  EXPECT_FALSE(WriteErrorLogInJson(502));
  EXPECT_EQ("{}\n", Record());
}

TEST(StatusRecordBuilder, MembersOfEveryKindAndTheTimeRule) {
  StatusRecordBuilder builder;
  // The expected value of t, 1700000000000, has no 999 at its end: the milliseconds are dropped,
  // as in the agent's records.
  SYSTEMTIME time = {2023, 11, 2, 14, 22, 13, 20, 999};  // 1700000000 s and 999 ms
  EXPECT_TRUE(builder.SetTime("t", time));
  EXPECT_TRUE(builder.SetInteger64("big", 1LL << 40));
  EXPECT_TRUE(builder.SetInteger("neg", -5));
  EXPECT_TRUE(builder.SetUnsigned("u", 4000000000u));
  EXPECT_TRUE(builder.SetString("s", "a\"b"));
  // Setting an existing name again replaces its value and its kind, so "neg" is serialized as 7.
  EXPECT_TRUE(builder.SetUnsigned("neg", 7));  // replaces
  SYSTEMTIME invalid = {2023, 13, 0, 40, 0, 0, 0, 0};
  EXPECT_FALSE(builder.SetTime("bad", invalid)) << "no member for a time that cannot convert";

  ScopedHeapMem text;
  ASSERT_TRUE(builder.Serialize(&text));
  // Members come out sorted by name, with no spaces, the quote escaped and a closing line feed.
  EXPECT_STREQ(
      "{\"big\":1099511627776,\"neg\":7,\"s\":\"a\\\"b\",\"t\":1700000000000,"
      "\"u\":4000000000}\n",
      static_cast<const char*>(text.get()));
}

}  // namespace
