#include "platform/wide_format.h"

#include <gtest/gtest.h>

#include <string>

// The program's format strings are written for the Microsoft runtime: %s in
// a wide format takes a wide string, %S a narrow one.
TEST(WideFormat, FollowsMicrosoftRuntimeConventions) {
  wchar_t buffer[128];
  ASSERT_GT(FormatWide(buffer, 128, L"[%s|%S|%d|%lu|%08X|%12s|%-4s]", L"wide", "narrow", -5,
                       4294967295UL, 0x1A2Cu, L"vexabldn.exe", L"ab"),
            0);
  EXPECT_STREQ(L"[wide|narrow|-5|4294967295|00001A2C|vexabldn.exe|ab  ]", buffer);

  EXPECT_EQ(L"x=wide y=narrow", FormatWideString(L"x=%s y=%S", L"wide", "narrow"));
  EXPECT_EQ(L"     [INFO]", FormatWideString(L"%11s", L"[INFO]"));
}

TEST(WideFormat, CutsOutputThatDoesNotFitAndStillTerminates) {
  wchar_t buffer[6];
  EXPECT_EQ(-1, FormatWide(buffer, 6, L"%s", L"0123456789"));
  EXPECT_STREQ(L"01234", buffer);
  EXPECT_EQ(5, FormatWide(buffer, 6, L"%s", L"01234"));
  EXPECT_STREQ(L"01234", buffer);
  EXPECT_EQ(-1, FormatWide(buffer, 6, nullptr));
  EXPECT_STREQ(L"", buffer);
}

TEST(WideFormat, StringFormattingHasNoLengthLimit) {
  std::wstring longText(5000, L'a');
  EXPECT_EQ(longText + L"!", FormatWideString(L"%s!", longText.c_str()));
  EXPECT_EQ(L"", FormatWideString(L""));
}
