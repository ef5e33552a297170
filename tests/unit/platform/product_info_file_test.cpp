/*
 * Tests ReadProductInfoFile on files built by the fixture helpers: a header in which byte 4 lies
 * in the stored CRC-32, followed by a record whose first byte is byte 8. Reads check the CRC only
 * until one file has passed; after that the process skips the check. The fixture therefore resets
 * that state around every test, and some tests also reset it per case. A CRC mismatch leaves the
 * error at 0, while a file too short for the record yields ERROR_HANDLE_EOF.
 */
#include "platform/product_info_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_info_fixture.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

class ProductInfoFileTest : public ::testing::Test {
 protected:
  // Each case starts as a fresh process would: no file has passed the check.
  void SetUp() override { ResetProductInfoCheckForTest(); }
  // Resetting again afterwards stops a passed check from carrying over into later tests in the
  // same process.
  void TearDown() override { ResetProductInfoCheckForTest(); }

  // Writes into the test's temporary folder. A failed write is reported, but the path is still
  // returned.
  std::wstring Write(const wchar_t* name, const std::vector<unsigned char>& bytes) {
    std::wstring path = folder_.File(name);
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
  }

  TempFolder folder_;
};

}  // namespace

TEST_F(ProductInfoFileTest, ReadsTheRecordOfAGoodFile) {
  std::vector<unsigned char> record = ProductRecord(10, 13);
  std::vector<unsigned char> bytes = ProductInfoFile(record);
  bytes[0] ^= 0xFF;  // the header word is not checked
  std::vector<unsigned char> longer = record;
  longer.insert(longer.end(), 100, 0x5A);  // bytes after the record count for the CRC only

  // The check state is reset for each file, so the longer file is really checked instead of
  // passing on the first file's success.
  for (const auto& file : {bytes, ProductInfoFile(longer)}) {
    ResetProductInfoCheckForTest();
    std::wstring path = Write(L"MSICONF.DAT", file);
    BYTE out[kProductInfoRecordSize] = {};
    // 0xDEAD is a marker value that a successful read must overwrite with 0.
    DWORD error = 0xDEAD;
    ASSERT_TRUE(ReadProductInfoFile(path.c_str(), out, &error));
    EXPECT_EQ(0u, error);
    EXPECT_EQ(record, std::vector<unsigned char>(out, out + kProductInfoRecordSize));
  }
}

TEST_F(ProductInfoFileTest, RefusesDamagedShortAndMissingFiles) {
  std::vector<unsigned char> good = ProductInfoFile(ProductRecord(10, 13));
  std::vector<unsigned char> firstByteChanged = good;
  firstByteChanged[8] ^= 0x01;
  std::vector<unsigned char> lastByteChanged = good;
  lastByteChanged[good.size() - 1] ^= 0x80;
  std::vector<unsigned char> crcChanged = good;
  crcChanged[4] ^= 0x01;
  std::vector<unsigned char> shortRecord = ProductRecord(10, 13);
  shortRecord.pop_back();  // 2649 bytes in all, with a CRC-32 that matches

  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    DWORD error;
  } cases[] = {
      {"record byte changed", firstByteChanged, 0},
      {"last byte changed", lastByteChanged, 0},
      {"stored CRC changed", crcChanged, 0},
      {"record one byte short", ProductInfoFile(shortRecord), ERROR_HANDLE_EOF},
      {"header cut", std::vector<unsigned char>(good.begin(), good.begin() + 6), ERROR_HANDLE_EOF},
      {"empty", {}, ERROR_HANDLE_EOF},
  };
  // Every case fails, so the check never passes and each file is checked on its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path = Write(L"MSICONF.DAT", c.bytes);
    BYTE out[kProductInfoRecordSize];
    DWORD error = 0xDEAD;
    EXPECT_FALSE(ReadProductInfoFile(path.c_str(), out, &error));
    EXPECT_EQ(c.error, error);
  }

  BYTE out[kProductInfoRecordSize];
  DWORD error = 0;
  // A missing file reports the system's not-found error rather than 0 or end of file.
  EXPECT_FALSE(ReadProductInfoFile(folder_.File(L"missing.dat").c_str(), out, &error));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), error);
  // A null path, output buffer or error pointer each makes the call fail; the error value is not
  // checked in these cases.
  EXPECT_FALSE(ReadProductInfoFile(nullptr, out, &error));
  EXPECT_FALSE(ReadProductInfoFile(folder_.File(L"MSICONF.DAT").c_str(), nullptr, &error));
  EXPECT_FALSE(ReadProductInfoFile(folder_.File(L"MSICONF.DAT").c_str(), out, nullptr));
}

// The check runs once per process: after one file has passed, a damaged
// file (even another one) is read without it. A short record is still refused.
TEST_F(ProductInfoFileTest, AfterOneFilePassedLaterReadsSkipTheCheck) {
  std::vector<unsigned char> damaged = ProductInfoFile(ProductRecord(7, 60));
  damaged[100] ^= 0x01;
  std::wstring damagedPath = Write(L"damaged.dat", damaged);
  std::wstring goodPath = Write(L"good.dat", ProductInfoFile(ProductRecord(10, 13)));
  BYTE out[kProductInfoRecordSize];
  DWORD error = 0xDEAD;

  // Before any file has passed, the damaged file is refused with error 0.
  EXPECT_FALSE(ReadProductInfoFile(damagedPath.c_str(), out, &error));
  EXPECT_EQ(0u, error);
  ASSERT_TRUE(ReadProductInfoFile(goodPath.c_str(), out, &error));
  EXPECT_EQ(13, out[kProductInfoMinorVersionOffset]);

  // Now the same damaged file is read, and its record comes back unchanged.
  ASSERT_TRUE(ReadProductInfoFile(damagedPath.c_str(), out, &error));
  EXPECT_EQ(0u, error);
  EXPECT_EQ(7, out[kProductInfoMajorVersionOffset]);
  EXPECT_EQ(60, out[kProductInfoMinorVersionOffset]);

  std::vector<unsigned char> shortRecord = ProductRecord(7, 60);
  shortRecord.resize(100);
  std::wstring shortPath = Write(L"short.dat", ProductInfoFile(shortRecord));
  // The length check still applies after the CRC check is skipped.
  EXPECT_FALSE(ReadProductInfoFile(shortPath.c_str(), out, &error));
  EXPECT_EQ(static_cast<DWORD>(ERROR_HANDLE_EOF), error);
}
