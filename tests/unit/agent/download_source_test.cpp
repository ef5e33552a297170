// Which of the agent's download sources a build URL came from.
#include "agent/relay_minor/download_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "run/report/agent_data_items.h"
#include "run/report/client_blob_data.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Deleting config\agentstore.ini after each test keeps one test's stored sources from reaching the
// next, so the empty-fields test begins with no item stored.
class DownloadSourceTest : public ::testing::Test {
 protected:
  void TearDown() override { ::DeleteFileW((ProgramFolder() + L"config\\agentstore.ini").c_str()); }

  // The five fields of item 40 at offsets 0, 1024, 2048, 3072 and 4096.
  static void StoreSources(const std::vector<const char*>& fields) {
    // The record is zero-filled, so a field copied without its terminator still ends in a zero,
    // and any of the five slots not given stays empty; all 8192 bytes are stored although only the
    // first 5120 hold fields.
    std::vector<char> record(8192, '\0');
    for (size_t i = 0; i < fields.size(); ++i) {
      std::memcpy(record.data() + i * 1024, fields[i], std::strlen(fields[i]));
    }
    ASSERT_TRUE(SetClientBlobData(DB_ID_AV_DOWNLOAD_SOURCES, record.data(), 8192));
  }

  static DWORD SourceOf(const wchar_t* url) {
    // The sentinel shows when GetAVDownloadSrc leaves its output alone: a URL that matches no
    // field still makes the call return true, with the code unchanged.
    DWORD source = 0xFFFFFFFF;
    EXPECT_TRUE(GetAVDownloadSrc(url, &source));
    return source;
  }
};

// Field offsets map to codes as 0 to 2, 1024 to 4, 2048 to 3, and both 3072 and 4096 to 1.
TEST_F(DownloadSourceTest, FirstMatchingFieldInTableOrderGivesTheCode) {
  StoreSources(
      {"primary.example", "relay.example", "cdn.example", "local.example", "mirror.example"});
  EXPECT_EQ(SourceOf(L"http://local.example/av/"), 1u);
  EXPECT_EQ(SourceOf(L"http://mirror.example/av/"), 1u);
  EXPECT_EQ(SourceOf(L"http://primary.example/av/"), 2u);
  EXPECT_EQ(SourceOf(L"http://relay.example/av/"), 4u);
  EXPECT_EQ(SourceOf(L"http://cdn.example/av/"), 3u);
  // This URL holds both the offset-0 and offset-3072 names and gets 1, so the field at 3072 is
  // tried before the one at 0.
  EXPECT_EQ(SourceOf(L"http://primary.example/local.example/"), 1u) << "offset 3072 wins";
  EXPECT_EQ(SourceOf(L"http://elsewhere/"), 0xFFFFFFFFu) << "unchanged";
}

TEST_F(DownloadSourceTest, EmptyFieldsAndAMissingItemMatchNothing) {
  EXPECT_EQ(SourceOf(L"http://primary.example/"), 0xFFFFFFFFu);
  StoreSources({"", "", "", "", ""});
  EXPECT_EQ(SourceOf(L"http://primary.example/"), 0xFFFFFFFFu);
  EXPECT_EQ(SourceOf(L""), 0xFFFFFFFFu);
}

// A field that fills its 1024 bytes has no terminator of its own.
TEST_F(DownloadSourceTest, FieldFillingItsWholeSpaceIsReadWithinIt) {
  std::vector<char> record(8192, '\0');
  // Field 0 is 1024 'a' bytes with no zero, and "relay" begins right after it, so the check shows
  // each field is bounded by its slot.
  std::memset(record.data(), 'a', 1024);
  std::memcpy(record.data() + 1024, "relay", 5);
  ASSERT_TRUE(SetClientBlobData(DB_ID_AV_DOWNLOAD_SOURCES, record.data(), 8192));
  EXPECT_EQ(SourceOf(L"http://relay/"), 4u);
}

}  // namespace
