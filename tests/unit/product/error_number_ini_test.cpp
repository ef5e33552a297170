// The error-number INI vexabldn.ini in the program folder.
#include "product/records/error_number_ini.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

std::wstring IniFile() { return ProgramFolder() + L"vexabldn.ini"; }

std::wstring ReadValue(const wchar_t* section, const wchar_t* key) {
  wchar_t text[64] = {};
  ::GetPrivateProfileStringW(section, key, L"<none>", text, 64, IniFile().c_str());
  return text;
}

TEST(ErrorNumberIni, WritesDecimalValuesAndIsDeletedWhole) {
  DeleteErrorINIFile();  // nothing there yet: no harm
  WriteErrorNo(L"ERROR", L"RESULT", 525);
  WriteErrorNo(L"INSTALL", L"RESULT", 110);
  // Calls with a null section or key must leave the values written above unchanged.
  WriteErrorNo(nullptr, L"RESULT", 1);
  WriteErrorNo(L"ERROR", nullptr, 1);
  EXPECT_EQ(L"525", ReadValue(L"ERROR", L"RESULT"));
  EXPECT_EQ(L"110", ReadValue(L"INSTALL", L"RESULT"));

  DeleteErrorINIFile();
  // Deleting removes the whole file, not just the sections written here.
  EXPECT_FALSE(FileExists(IniFile()));
}

}  // namespace
