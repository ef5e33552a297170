#include "platform/locale_format.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testing_support::ProgramFolder;
using testing_support::TempFolder;

const SYSTEMTIME kTuesday = {2024, 3, 2, 5, 7, 8, 9, 0};  // 2024-03-05 07:08:09

bool CopyFromProgramFolder(const wchar_t* name, const std::wstring& target) {
  return ::CopyFileW((ProgramFolder() + name).c_str(), target.c_str(), FALSE) != FALSE;
}

// The module at path is not left loaded.
bool IsLoaded(const std::wstring& path) { return ::GetModuleHandleW(path.c_str()) != nullptr; }

// Writes folder\vexres.dll: a DLL without a string table (a copy of another
// suite library) given the strings listed.
void WriteResourceModule(const std::wstring& folder, const std::map<UINT, std::wstring>& strings) {
  const std::wstring path = folder + L"vexres.dll";
  ASSERT_TRUE(CopyFromProgramFolder(L"prodver.dll", path));
  HANDLE update = ::BeginUpdateResourceW(path.c_str(), FALSE);
  ASSERT_NE(nullptr, update) << ::GetLastError();
  // A string table block holds 16 counted strings; block n holds IDs 16(n-1) to 16n-1.
  std::map<UINT, std::vector<WCHAR>> blocks;
  for (UINT block = 0; block < 4096; ++block) {
    bool used = false;
    std::vector<WCHAR> data;
    for (UINT i = 0; i < 16; ++i) {
      auto found = strings.find(block * 16 + i);
      const std::wstring text = found != strings.end() ? found->second : L"";
      used = used || found != strings.end();
      data.push_back(static_cast<WCHAR>(text.size()));
      data.insert(data.end(), text.begin(), text.end());
    }
    if (used) blocks[block + 1] = data;
  }
  for (auto& block : blocks) {
    ASSERT_TRUE(::UpdateResourceW(update, RT_STRING, MAKEINTRESOURCEW(block.first),
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), block.second.data(),
                                  static_cast<DWORD>(block.second.size() * sizeof(WCHAR))));
  }
  ASSERT_TRUE(::EndUpdateResourceW(update, FALSE)) << ::GetLastError();
}

// Each case starts as a new process would, with nothing loaded.
class LocaleFormat : public ::testing::Test {
 protected:
  void SetUp() override { ResetLocaleResourcesForTest(); }
  void TearDown() override { ResetLocaleResourcesForTest(); }
};

TEST_F(LocaleFormat, FormatsWithTheProgramFoldersResourceModule) {
  ASSERT_TRUE(SetResourceModuleFolder(ProgramFolder().c_str()));
  ASSERT_TRUE(LoadLocaleResources());
  EXPECT_FALSE(IsLoaded(ProgramFolder() + L"vexres.dll"));

  const struct {
    const wchar_t* format;
    LCTYPE localeInfoType;
    const wchar_t* text;
  } dates[] = {
      {nullptr, 0, L"03/05/2024"},                // default date format of the module
      {L"yyyy-MM-dd", 0, L"2024-03-05"},          // the caller's format
      {nullptr, LOCALE_SSHORTDATE, L"3/5/2024"},  // a locale item of en-US
      {L"yyyy", LOCALE_SSHORTDATE, L"3/5/2024"},  // the locale item wins over a format
  };
  for (const auto& d : dates) {
    SCOPED_TRACE(testing::Message()
                 << (d.format ? d.format : L"(none)") << " " << d.localeInfoType);
    wchar_t buffer[50] = {};
    ASSERT_TRUE(FormatLocalDate(&kTuesday, buffer, 50, d.format, d.localeInfoType));
    EXPECT_STREQ(d.text, buffer);
  }

  wchar_t buffer[50] = {};
  ASSERT_TRUE(FormatLocalTime(&kTuesday, buffer, 50, nullptr));
  EXPECT_STREQ(L"07:08:09", buffer);
  ASSERT_TRUE(FormatLocalTime(&kTuesday, buffer, 50, L"hh:mm tt"));
  EXPECT_STREQ(L"07:08 AM", buffer);
}

TEST_F(LocaleFormat, RefusesBuffersThatCannotHoldTheText) {
  ASSERT_TRUE(SetResourceModuleFolder(ProgramFolder().c_str()));
  wchar_t buffer[50] = {};
  // "03/05/2024" needs 11 characters with its terminator.
  EXPECT_FALSE(FormatLocalDate(&kTuesday, buffer, 10, nullptr, 0));
  EXPECT_FALSE(FormatLocalTime(&kTuesday, buffer, 8, nullptr));
  // Size 0 would only ask for the length needed.
  EXPECT_FALSE(FormatLocalDate(&kTuesday, buffer, 0, nullptr, 0));
  EXPECT_FALSE(FormatLocalTime(&kTuesday, buffer, 0, nullptr));
  EXPECT_FALSE(FormatLocalDate(&kTuesday, nullptr, 50, nullptr, 0));
  EXPECT_FALSE(FormatLocalDate(nullptr, buffer, 50, nullptr, 0));
  EXPECT_TRUE(FormatLocalDate(&kTuesday, buffer, 11, nullptr, 0));
  EXPECT_STREQ(L"03/05/2024", buffer);
}

TEST_F(LocaleFormat, TriesAgainAfterAFailedLoad) {
  wchar_t buffer[50] = {};
  EXPECT_FALSE(LoadLocaleResources());  // no folder given yet

  TempFolder folder;
  ASSERT_TRUE(SetResourceModuleFolder(folder.path().c_str()));
  EXPECT_FALSE(LoadLocaleResources());
  EXPECT_FALSE(FormatLocalDate(&kTuesday, buffer, 50, nullptr, 0));
  EXPECT_FALSE(FormatLocalTime(&kTuesday, buffer, 50, nullptr));

  ASSERT_TRUE(CopyFromProgramFolder(L"vexres.dll", folder.File(L"vexres.dll")));
  ASSERT_TRUE(FormatLocalTime(&kTuesday, buffer, 50, nullptr));
  EXPECT_STREQ(L"07:08:09", buffer);
  EXPECT_FALSE(IsLoaded(folder.File(L"vexres.dll")));
}

TEST_F(LocaleFormat, RefusesModulesWithoutUsableLocaleStrings) {
  const std::map<UINT, std::wstring> good = {
      {3098, L"dd.MM.yyyy"}, {3099, L"HH:mm"}, {3100, L"1031"}, {3121, L"1"}};
  const struct {
    const char* name;
    UINT id;
    const wchar_t* text;  // null: the string is missing
  } cases[] = {
      {"no date format", 3098, nullptr}, {"no time format", 3099, nullptr},
      {"no locale", 3100, nullptr},      {"no date mode", 3121, nullptr},
      {"locale 0", 3100, L"0"},          {"locale not a number", 3100, L"en-US"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::map<UINT, std::wstring> strings = good;
    if (c.text == nullptr) {
      strings.erase(c.id);
    } else {
      strings[c.id] = c.text;
    }
    WriteResourceModule(folder.path(), strings);
    ASSERT_TRUE(SetResourceModuleFolder(folder.path().c_str()));
    EXPECT_FALSE(LoadLocaleResources());
    EXPECT_FALSE(IsLoaded(folder.File(L"vexres.dll")));
  }

  // A library with no string table at all.
  TempFolder folder;
  ASSERT_TRUE(CopyFromProgramFolder(L"prodver.dll", folder.File(L"vexres.dll")));
  ASSERT_TRUE(SetResourceModuleFolder(folder.path().c_str()));
  EXPECT_FALSE(LoadLocaleResources());

  // The same fixture with every string loads: the cases above fail for their string.
  TempFolder complete;
  WriteResourceModule(complete.path(), good);
  ASSERT_TRUE(SetResourceModuleFolder(complete.path().c_str()));
  EXPECT_TRUE(LoadLocaleResources());
}

// The locale comes from the module, not from the user's settings; date mode 1
// uses the module's formats, any other mode the locale's long date.
TEST_F(LocaleFormat, UsesTheLocaleAndDateModeOfTheModule) {
  TempFolder folder;
  WriteResourceModule(folder.path(),
                      {{3098, L"dd.MM.yyyy"}, {3099, L"HH:mm"}, {3100, L"1031"}, {3121, L"0"}});
  ASSERT_TRUE(SetResourceModuleFolder(folder.path().c_str()));
  wchar_t buffer[50] = {};
  ASSERT_TRUE(FormatLocalDate(&kTuesday, buffer, 50, L"yyyy", 0));
  EXPECT_STREQ(L"Dienstag, 5. M\u00e4rz 2024", buffer);
  // German short dates put the day first; whether with leading zeros depends
  // on the system's locale data.
  ASSERT_TRUE(FormatLocalDate(&kTuesday, buffer, 50, nullptr, LOCALE_SSHORTDATE));
  EXPECT_TRUE(std::wstring(buffer) == L"05.03.2024" || std::wstring(buffer) == L"5.3.2024")
      << testing_support::Narrow(buffer);
  ASSERT_TRUE(FormatLocalTime(&kTuesday, buffer, 50, nullptr));
  EXPECT_STREQ(L"07:08", buffer);
}

TEST_F(LocaleFormat, RefusesAFolderThatDoesNotFit) {
  const std::wstring longFolder(MAX_PATH, L'a');
  EXPECT_FALSE(SetResourceModuleFolder(longFolder.c_str()));
  EXPECT_FALSE(LoadLocaleResources());
}

}  // namespace
