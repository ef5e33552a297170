// The install-action list: fixed 400-byte records in the client agent folder.
#include "product/records/install_action_list.h"
#include "product/records/install_action_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/locale_format.h"
#include "product_test_support.h"

using namespace testing_support;
using namespace product_test;

namespace {

// The program folder's vexres.dll moved aside for one test and put back.
class ResourceModuleSetAside {
 public:
  ResourceModuleSetAside()
      : library_(ProgramFolder() + L"vexres.dll"),
        saved_(library_ + L".saved"),
        moved_(::MoveFileExW(library_.c_str(), saved_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {}
  ~ResourceModuleSetAside() {
    if (moved_) ::MoveFileExW(saved_.c_str(), library_.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  ResourceModuleSetAside(const ResourceModuleSetAside&) = delete;
  ResourceModuleSetAside& operator=(const ResourceModuleSetAside&) = delete;

  bool moved() const { return moved_; }
  const std::wstring& library() const { return library_; }

 private:
  std::wstring library_;
  std::wstring saved_;
  bool moved_;
};

class InstallActionListTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ::DeleteFileW((ProgramFolder() + L"scanchk.dat").c_str());
    ResetLocaleResourcesForTest();
  }
  void SetUp() override {
    ResetLocaleResourcesForTest();
    // Registered without a trailing backslash, as App Paths values often are.
    std::wstring folder = agentFolder_.path();
    folder.pop_back();
    ASSERT_TRUE(appPaths_.SetFolder(folder));
  }
  void WriteScanchk(const std::string& product) {
    ASSERT_TRUE(product_fixture::WriteFixtureFile(
        (ProgramFolder() + L"scanchk.dat").c_str(),
        product_fixture::MakeScanchk("Acme Labs", product, 12, 5)));
  }
  std::vector<std::wstring> Records() { return ReadActionRecords(ListFile()); }
  std::wstring ListFile() { return agentFolder_.File(L"InstAct.lst"); }
  // The line with the time stamp taken off; fails the test when there is no
  // stamp in the locale format of the resource module (MM/dd/yyyy, HH:mm:ss).
  static std::wstring AfterLocaleStamp(const std::wstring& line) {
    std::wsmatch match;
    static const std::wregex stamp(L"^\\d\\d/\\d\\d/\\d{4}\\[\\d\\d:\\d\\d:\\d\\d\\]");
    if (!std::regex_search(line, match, stamp)) {
      ADD_FAILURE() << "no locale time stamp: " << Narrow(line);
      return line;
    }
    return match.suffix();
  }

  TempFolder agentFolder_;
  AgentAppPaths appPaths_;
};

TEST_F(InstallActionListTest, LinesAreTimeStampedActionTexts) {
  WriteScanchk("Shield");
  struct Case {
    DWORD action;
    const wchar_t* text;
  };
  const Case cases[] = {
      {10, L"Downloading Shield Build.\r\n"},
      {15, L"Shield Installation Result not found.\r\n"},
      {17, L"Shield Installation Failed.\r\n"},
      {13, L"Installation path not found.\r\n"},  // no "%s" in the text
      {24, L"Disk space not avalible.\r\n"},
      {33, L"Restarting automatically.\r\n"},
      {129, L"Unable to create temp folder with unique name.\r\n"},
      {0x10000 + 16, L"Shield Installation Successful.\r\n"},  // low 16 bits count
      {125, L""},                                              // the time stamp alone
      {25, L""},
      {132, L""},
  };
  for (const Case& c : cases) EXPECT_TRUE(WriteErrorLog(c.action)) << c.action;

  std::vector<std::wstring> lines = Records();
  ASSERT_EQ(std::size(cases), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(Narrow(cases[i].text), Narrow(AfterLocaleStamp(lines[i]))) << cases[i].action;
  }
}

TEST_F(InstallActionListTest, ProductNameIsEmptyWithoutProductInformationFile) {
  EXPECT_TRUE(WriteErrorLog(11));
  std::vector<std::wstring> lines = Records();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(L"Downloading  Build Successful.\r\n", AfterLocaleStamp(lines[0]));
}

TEST_F(InstallActionListTest, WithoutResourceModuleEveryLineIsTheFallbackTimeStampAlone) {
  WriteScanchk("Shield");
  ResourceModuleSetAside resources;
  ASSERT_TRUE(resources.moved());
  EXPECT_TRUE(WriteErrorLog(10));
  EXPECT_TRUE(WriteErrorLog(13));
  std::vector<std::wstring> lines = Records();
  ASSERT_EQ(2u, lines.size());
  static const std::wregex fallback(L"^\\d\\d \\d\\d \\d{4} \\[\\d\\d:\\d\\d:\\d\\d\\] $");
  for (const std::wstring& line : lines) {
    EXPECT_TRUE(std::regex_match(line, fallback)) << Narrow(line);
  }
}

TEST_F(InstallActionListTest, RecordsAreAppendedAndLongLinesCut) {
  ASSERT_TRUE(WriteBytes(ListFile(), std::vector<unsigned char>(400, 0x41)));
  const std::wstring longLine(250, L'x');
  WriteInstallationInfo(14, longLine.c_str());
  WriteInstallationInfo(14, L"short");

  std::vector<unsigned char> raw;
  std::vector<std::wstring> lines = ReadActionRecords(ListFile(), &raw);
  ASSERT_EQ(1200u, raw.size());
  EXPECT_EQ(std::vector<unsigned char>(400, 0x41),
            std::vector<unsigned char>(raw.begin(), raw.begin() + 400))
      << "the existing record stays";
  EXPECT_EQ(std::wstring(199, L'x'), lines[1]);
  EXPECT_EQ(0, raw[798]);
  EXPECT_EQ(0, raw[799]);
  EXPECT_EQ(L"short", lines[2]);
  for (size_t i = 800 + 10; i < 1200; ++i) ASSERT_EQ(0, raw[i]) << "padding at " << i;
}

TEST_F(InstallActionListTest, NothingIsWrittenWithoutTheAgentFolder) {
  appPaths_.key().Remove();
  EXPECT_TRUE(WriteErrorLog(10)) << "only a missing program folder is a failure";
  WriteInstallationInfo(10, L"line");
  EXPECT_FALSE(FileExists(ListFile()));
}

}  // namespace

namespace {

// Texts of the resource library are data: a stray "%" or "%d" in them is
// written as it stands, and only "%s" receives the product name.
TEST_F(InstallActionListTest, StrayFormatCharactersOfResourceTextsAreWrittenAsTheyStand) {
  WriteScanchk("Shield");
  ResourceModuleSetAside resources;
  ASSERT_TRUE(resources.moved());
  ASSERT_TRUE(
      ::CopyFileW(Widen(VEXA_STRAY_FORMAT_VEXRES).c_str(), resources.library().c_str(), FALSE));

  EXPECT_TRUE(WriteErrorLog(17));
  EXPECT_TRUE(WriteErrorLog(21));
  std::vector<std::wstring> lines = Records();
  ASSERT_EQ(2u, lines.size());
  // That library has no locale formats: the lines carry the fallback stamp.
  auto text = [](const std::wstring& line) { return line.substr(line.find(L"] ") + 2); };
  EXPECT_EQ(L"Shield stopped at 100% (%d of %s files, %n%S).\r\n", text(lines[0]));
  EXPECT_EQ(L"Calling CVClean at 50%.\r\n", text(lines[1]));
}

}  // namespace

namespace {

// Each action's text comes from the resource library, and from the built-in
// table only where the library lacks the string. The library used here has
// texts of its own for every action but 22 (string 4013), so each line tells
// where its text came from.
TEST_F(InstallActionListTest, EveryActionTakesTheLibrarysTextAndOnlyAMissingOneTheBuiltIn) {
  WriteScanchk("Shield");
  ResourceModuleSetAside resources;
  ASSERT_TRUE(resources.moved());
  ASSERT_TRUE(
      ::CopyFileW(Widen(VEXA_DISTINCT_TEXTS_VEXRES).c_str(), resources.library().c_str(), FALSE));
  struct Case {
    DWORD action;
    const wchar_t* text;
  };
  const Case cases[] = {
      {10, L"Library text 4001: Shield build download.\r\n"},
      {11, L"Library text 4002: Shield build downloaded.\r\n"},
      {12, L"Library text 4003: Shield build download failed.\r\n"},
      {13, L"Library text 4004: no installation path.\r\n"},
      {14, L"Library text 4005: Shield setup called.\r\n"},
      {15, L"Library text 4006: Shield result missing.\r\n"},
      {16, L"Library text 4007: Shield installed.\r\n"},
      {17, L"Library text 4008: Shield not installed.\r\n"},
      {18, L"Library text 4009: removing the old version.\r\n"},
      {19, L"Library text 4010: old version removed.\r\n"},
      {20, L"Library text 4011: old version stays.\r\n"},
      {21, L"Library text 4012: cleaner called.\r\n"},
      {22, L"CVClean not found.\r\n"},  // not in the library: the built-in text
      // Only actions 10 to 17 take the product name.
      {23, L"Library text 4014: restart needed, %s stays as it is.\r\n"},
      {24, L"Library text 4015: disk full.\r\n"},
      {27, L"Library text 4020: restart, self-protection on.\r\n"},
      {28, L"Library text 4021: setup corrupt.\r\n"},
      {29, L"Library text 3155: no network.\r\n"},
      {30, L"Library text 3156: network fault.\r\n"},
      {31, L"Library text 3157: no such file.\r\n"},
      {32, L"Library text 3158: server down.\r\n"},
      {33, L"Library text 111: automatic restart.\r\n"},
      {127, L"Library text 4016: no temp folder path.\r\n"},
      {128, L"Library text 4017: no unique temp folder.\r\n"},
      {129, L"Library text 4017: no unique temp folder.\r\n"},
      {130, L"Library text 4018: extraction failed.\r\n"},
      {131, L"Library text 4019: data file corrupt.\r\n"},
  };
  // The table holds every action that has a text.
  std::vector<DWORD> known;
  for (DWORD action = 0; action <= 0xFFFF; ++action) {
    if (FindInstallActionText(action) != nullptr) known.push_back(action);
  }
  std::vector<DWORD> listed;
  for (const Case& c : cases) listed.push_back(c.action);
  ASSERT_EQ(known, listed);

  for (const Case& c : cases) EXPECT_TRUE(WriteErrorLog(c.action)) << c.action;
  std::vector<std::wstring> lines = Records();
  ASSERT_EQ(std::size(cases), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // That library has no locale formats: the lines carry the fallback stamp.
    const size_t stamp = lines[i].find(L"] ");
    ASSERT_NE(std::wstring::npos, stamp) << Narrow(lines[i]);
    EXPECT_EQ(Narrow(cases[i].text), Narrow(lines[i].substr(stamp + 2))) << cases[i].action;
  }
}

// A text of the resource module is data: only its first "%s" is filled in,
// any other "%" is written as it stands.
TEST(InstallActionText, ProductNameFillsTheFirstPlaceholderOnly) {
  struct Case {
    const wchar_t* text;
    const wchar_t* filled;
  };
  const Case cases[] = {
      {L"%s Installation Failed.\r\n", L"Shield Installation Failed.\r\n"},
      {L"Installation path not found.\r\n", L"Installation path not found.\r\n"},
      {L"%s at 100% and %d of %s %n %S", L"Shield at 100% and %d of %s %n %S"},
      {L"50%s%", L"50Shield%"},
      {L"%%s", L"%Shield"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.filled, FillProductName(c.text, L"Shield")) << Narrow(c.text);
  }
  EXPECT_EQ(L"%d% Installation Failed.", FillProductName(L"%s Installation Failed.", L"%d%"))
      << "the name is not a format either";
}

}  // namespace
