/*
 * Tests the free-space arithmetic and drive-root extraction with fixed inputs only, without
 * touching any disk.
 */
#include "download/free_space_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr ULONGLONG kGiB = 1ULL << 30;

TEST(FreeSpaceRequestTest, SizesBeyondTwoGiBAreNotWrapped) {
  EXPECT_EQ(RequiredFreeSpace(0), 0u);
  EXPECT_EQ(RequiredFreeSpace(3 * kGiB), 6 * kGiB);
  EXPECT_EQ(RequiredFreeSpace(0xFFFFFFFFULL), 0x1FFFFFFFEULL);
  // 0x7FFFFFFF with nothing on disk gives 2 × 0x7FFFFFFF = 0xFFFFFFFE, a value a signed 32-bit
  // result could not hold.
  EXPECT_EQ(RemainingFreeSpaceEstimate(0x7FFFFFFF, 0), 0xFFFFFFFELL);
  // The estimate is twice the size less twice what is on disk: 2 × (3 − 1) GiB = 4 GiB here, and 2
  // × (10 − 30) = −40 below.
  EXPECT_EQ(RemainingFreeSpaceEstimate(3 * kGiB, kGiB), static_cast<LONGLONG>(4 * kGiB));
  EXPECT_EQ(RemainingFreeSpaceEstimate(10, 30), -40);  // the file on disk is longer
}

TEST(FreeSpaceRequestTest, DriveRootIsTheTextUpToTheFirstBackslash) {
  struct Case {
    const wchar_t* folder;
    size_t size;
    const char* expected;  // null: refused
  };
  const Case cases[] = {
      {L"C:\\PROGRA~1\\Agent\\", MAX_PATH, "C:\\"},
      {L"Z:\\", MAX_PATH, "Z:\\"},
      {L"\\\\server\\share\\", MAX_PATH, "\\"},
      {L"C:", MAX_PATH, nullptr},
      {L"C:\\x\\", 3, nullptr},  // "C:\" and its terminator need 4 bytes
      {L"C:\\x\\", 4, "C:\\"},
  };
  for (const Case& c : cases) {
    // root starts as junk so that a refusal is seen to empty it rather than leave it untouched.
    char root[MAX_PATH] = "junk";
    bool ok = GetDriveRootAnsi(c.folder, root, c.size);
    EXPECT_EQ(ok, c.expected != nullptr) << testing::PrintToString(std::wstring(c.folder));
    EXPECT_STREQ(root, c.expected != nullptr ? c.expected : "");
  }
}

}  // namespace
