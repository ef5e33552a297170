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
                              L"pack*.exe", L"pa\"ck.exe", L"pack\n.exe", L"a|b",
                              // Windows drops trailing dots and blanks: these open pack.exe.
                              L"pack.exe.", L"pack.exe ", L"pack.exe. .", L"pack.", L"pack "}) {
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

// A manifest names a program the program stores beside the suite's files and
// starts: "crypt32.dll" in the program folder was loaded by the program at
// its next start, "clagnt.dat" or "vexamisc.dll" replaced the suite's file,
// or deleted it when the check failed.
TEST(PlainFileNameTest, ManifestsNameOnlyProgramsThatAreNoFileOfTheSuite) {
  const struct {
    const wchar_t* name;
    bool suiteFile;  // IsSuiteFileName
    bool taken;      // IsManifestProgramName
  } cases[] = {
      {L"vexasetup.exe", false, true},
      {L"CVNTDESK.EXE", false, true},
      {L"minor pack 1.2.exe", false, true},
      {L"vexasp~.exe", true, false},           // an 8.3 name with a tilde: an alias
      {L"setup~with~tilde.exe", false, true},  // no 8.3 name: no alias
      {L"a.b~1.exe", false, true},             // two dots: no 8.3 name
      {L"crypt32.dll", true, false},
      {L"CRYPT32.DLL", true, false},
      {L"vexamisc.dll", true, false},
      {L"prodver.dll", true, false},
      {L"wirenet.dll", true, false},
      {L"vexres.dll", true, false},
      {L"vexabldn.exe", true, false},
      {L"VEXASRVC.EXE", true, false},
      {L"rebootui.exe", true, false},
      {L"clean.exe", true, false},
      {L"clagnt.dat", true, false},
      {L"scanchk.dat", true, false},
      {L"vexaconf.ini", true, false},
      {L"vexadef.ini", true, false},
      {L"capatch.ini", true, false},
      {L"minupg.ini", true, false},
      {L"EventLog", true, false},
      {L"vexabldn.log", true, false},
      {L"VEXAMI~1.DLL", true, false},  // Windows' alias of vexamisc.dll
      {L"VEXA~Q1X.DLL", true, false},  // the form Wine makes
      {L"PROGRE~1.EXE", true, false},
      {L"CLAGNT~1", true, false},
      {L"other.dll", false, false},  // not a program
      {L"setup.msi", false, false},
      {L"setup.exe.dll", false, false},
      {L"setup.ex", false, false},
      {L".exe", false, false},
      {L"setup.exe.", false, false},  // opens setup.exe, but is not named so
      {L"vexasrvc.exe.", false, false},
      {L"vexasrvc.exe ", false, false},
      {L"..\\setup.exe", false, false},
      {L"con.exe", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(c.suiteFile, IsSuiteFileName(c.name));
    EXPECT_EQ(c.taken, IsManifestProgramName(c.name));
  }
  EXPECT_FALSE(IsSuiteFileName(nullptr));
  EXPECT_FALSE(IsManifestProgramName(nullptr));
}

}  // namespace
