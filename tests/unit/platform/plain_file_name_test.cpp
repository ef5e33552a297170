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
                              L"C:pack.exe", L"\\\\server\\share\\pack.exe", L"pack?.exe",
                              L"pack*.exe", L"pa\"ck.exe", L"pack\n.exe", L"a|b"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << Narrow(name);
  }
  EXPECT_FALSE(IsPlainFileName(nullptr));
}

// A device name opens the device in any folder: "build\COM1" once hung the
// build check on the serial port.
TEST(PlainFileNameTest, DeviceNamesAreRefusedWithOrWithoutAnExtension) {
  for (const wchar_t* name :
       {L"CON", L"con.exe", L"PRN", L"AUX.txt", L"NUL", L"nul .exe", L"CONIN$", L"conout$", L"COM1",
        L"com9.log", L"LPT1", L"lpt5.exe", L"COM\u00B9", L"LPT\u00B3.txt"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << Narrow(name);
  }
  for (const wchar_t* name : {L"console.exe", L"com10.exe", L"COM0", L"lpt.exe", L"nul_setup.exe",
                              L"auxiliary", L"CONIN.exe", L"x.con", L"setup.nul"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << Narrow(name);
  }
}

}  // namespace
