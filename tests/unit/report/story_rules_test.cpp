#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/story_builder.h"

namespace {

// The text of every source file under folder, string literals that the
// compiler joins ("..." L"...") joined.
void ReadSources(const std::string& folder, std::string* all) {
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "\\" + name;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      ReadSources(path, all);
    } else if (name.size() > 4 &&
               (name.substr(name.size() - 4) == ".cpp" || name.substr(name.size() - 2) == ".h")) {
      std::ifstream file(path, std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      *all += text.str();
    }
  } while (::FindNextFileA(find, &data));
  ::FindClose(find);
}

std::string JoinLiterals(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      size_t next = i + 1;
      while (next < text.size() && std::string(" \t\r\n").find(text[next]) != std::string::npos) {
        ++next;
      }
      if (next > i + 1 && text.compare(next, 2, "L\"") == 0) {
        i = next + 1;  // drops the closing quote, the blanks and L"
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The format as its source spells it: L"...".
std::string AsLiteral(const wchar_t* format) {
  std::string out = "L\"";
  for (const wchar_t* c = format; *c != L'\0'; ++c) {
    switch (*c) {
      case L'\\':
        out += "\\\\";
        break;
      case L'"':
        out += "\\\"";
        break;
      case L'\r':
        out += "\\r";
        break;
      case L'\n':
        out += "\\n";
        break;
      default:
        out.push_back(static_cast<char>(*c));
        break;
    }
  }
  return out + "\"";
}

// A rule whose line the program no longer writes would never match: each
// rule's format is one of the program's own, as its source spells it.
TEST(StoryRules, EachFormatIsOneOfTheProgramsOwn) {
  std::string sources;
  ReadSources(VEXA_PRODUCT_SOURCES, &sources);
  ASSERT_GT(sources.size(), 100000u);
  sources = JoinLiterals(sources);
  const std::vector<const std::vector<StoryRule>*> tables = {
      &StartUpRules(), &DownloadRules(), &CheckRules(),   &InstallRules(),
      &ActionRules(),  &ReportRules(),   &AgentJobRules()};
  for (const std::vector<StoryRule>* table : tables) {
    for (const StoryRule& rule : *table) {
      const std::string literal = AsLiteral(rule.format);
      EXPECT_NE(sources.find(literal), std::string::npos) << literal;
    }
  }
}

}  // namespace
