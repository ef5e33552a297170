// File names from a server's manifest that may be joined to the program folder.
#include "platform/plain_file_name.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::Narrow;

namespace {

TEST(PlainFileNameTest, OnlyANameWithoutAnyPathPasses) {
  for (const wchar_t* name : {L"pack.exe", L"minor pack 1.2.exe", L"..pack.exe", L"pack..exe"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << Narrow(name);
  }
  for (const wchar_t* name : {L"", L".", L"..", L"..\\pack.exe", L"sub\\pack.exe", L"sub/pack.exe",
                              L"C:pack.exe", L"\\\\server\\share\\pack.exe",
                              L"pack?.exe", L"pack*.exe", L"pa\"ck.exe", L"pack\n.exe", L"a|b"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << Narrow(name);
  }
  EXPECT_FALSE(IsPlainFileName(nullptr));
}

}  // namespace
