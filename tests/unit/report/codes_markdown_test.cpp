/*
 * Checks that docs/codes.md, read byte for byte, equals the text CodesMarkdown builds, and that
 * every table row in that text has four cells and LF line ends.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "report/codes_markdown.h"

namespace {

TEST(CodesMarkdown, DocsFileIsTheGeneratedText) {
  const std::string path = std::string(VEXA_SOURCE_DIR) + "/docs/codes.md";
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file.is_open()) << path << " is missing: run scripts/update_codes_doc.sh";
  const std::string stored((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  // Binary mode keeps any CR bytes, so a copy saved with CR LF ends fails here just as one with
  // different text does.
  EXPECT_TRUE(stored == CodesMarkdown())
      << "docs/codes.md is not what the code table makes: run scripts/update_codes_doc.sh";
}

// Every row of a table has its four cells: a "|" in a text must not open a fifth.
TEST(CodesMarkdown, KeepsEveryTableRowAtFourCellsWithLfLineEnds) {
  const std::string text = CodesMarkdown();
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::istringstream lines(text);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != '|') continue;
    ++rows;
    int separators = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      // A "|" right after a backslash is escaped text inside a cell, and every other "|" bounds a
      // cell, so four cells take five.
      if (line[i] == '|' && (i == 0 || line[i - 1] != '\\')) ++separators;
    }
    EXPECT_EQ(separators, 5) << line;
  }
  EXPECT_GT(rows, 0);
}

}  // namespace
