// docs/codes.md: every code of the code table as Markdown, one section and
// table per kind of code.
#pragma once

#include <string>

// The whole text of docs/codes.md (LF line ends), made from the code table.
std::string CodesMarkdown();
