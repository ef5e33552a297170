// The program's command line: which starts run a job, and which one.
#include "run/entry/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::vector<std::wstring> arguments;  // after the program path
  bool accepted;
  DWORD noUrl;
  int installId;
};

bool Parse(const std::vector<std::wstring>& arguments, CommandLine* commandLine) {
  std::vector<const wchar_t*> argv = {L"vexabldn.exe"};
  for (const std::wstring& argument : arguments) argv.push_back(argument.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), commandLine);
}

TEST(CommandLineTest, SelectsTheJobOrRejectsTheStart) {
  const std::wstring url512 = L"http://a/" + std::wstring(503, L'u');
  const Case cases[] = {
      {{L"1"}, true, 1, INSTALL_ID_PROTECTION_PRODUCT},
      {{L"2"}, false, 0, 0},
      {{}, false, 0, 0},
      {{L"http://a", L"http://b"}, true, 0, INSTALL_ID_PROTECTION_PRODUCT},
      {{L"http://a", L"http://b", L"-casp"}, true, 0, INSTALL_ID_SERVICE_PACK},
      {{L"http://a", L"http://b", L"-CASP"}, true, 0, INSTALL_ID_SERVICE_PACK},
      {{L"http://a", L"http://b", L"-cassp"}, true, 0, INSTALL_ID_SERVER_SERVICE_PACK},
      {{L"http://a", L"http://b", L"-caupg"}, true, 0, INSTALL_ID_AGENT_UPGRADE},
      {{L"http://a", L"http://b", L"-carpupg"}, true, 0, INSTALL_ID_RELAY_UPGRADE},
      {{L"http://a", L"http://b", L"-camgt"}, true, 0, INSTALL_ID_AGENT_MIGRATION},
      {{L"http://a", L"http://b", L"-casp2"}, false, 0, 0},
      // Two or more further arguments: the switch is not examined.
      {{L"http://a", L"http://b", L"-casp", L"x"}, true, 0, INSTALL_ID_PROTECTION_PRODUCT},
      {{url512, L"http://b"}, true, 0, INSTALL_ID_PROTECTION_PRODUCT},
      {{url512 + L"u", L"http://b"}, false, 0, 0},
      {{L"http://a", url512 + L"u"}, false, 0, 0},
  };
  for (const Case& c : cases) {
    CommandLine commandLine;
    const std::wstring first = c.arguments.empty() ? L"" : c.arguments[0];
    SCOPED_TRACE(testing::Message()
                 << c.arguments.size() << " arguments, first of " << first.size() << " characters");
    ASSERT_EQ(Parse(c.arguments, &commandLine), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(commandLine.noUrl, c.noUrl);
    EXPECT_EQ(commandLine.installId, c.installId);
    if (c.noUrl == 0) {
      EXPECT_EQ(std::wstring(commandLine.url1), c.arguments[0]);
      EXPECT_EQ(std::wstring(commandLine.url2), c.arguments[1]);
    } else {
      EXPECT_STREQ(commandLine.url1, L"");
    }
  }
}

}  // namespace
