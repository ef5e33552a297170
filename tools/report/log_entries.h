// One log file's text cut into its entries: a physical line that begins with
// the stamp "DD-MM HH:MM:SS.mmm:TTTTTTTT tag level " starts an entry, the lines
// after it continue it up to the one that ends with " [file function:line]".
#pragma once

#include <string>
#include <vector>

#include "run_log.h"

// A physical line that belongs to no entry (damage).
struct SkippedLine {
  size_t fileLine = 0;       // 1-based
  size_t entriesBefore = 0;  // entries of the file before it
};

struct LogFileScan {
  std::vector<LogLine> entries;  // timeMs and the year are not filled here
  std::vector<SkippedLine> skipped;
  bool tornEnd = false;  // the text ends in the middle of a line
};

// Entries of text (UTF-16 without the byte-order mark) of the file fileName.
// Zero characters are ignored; a damaged line is skipped and counted, never
// fatal.
LogFileScan ScanLogText(const std::wstring& text, const std::wstring& fileName);

// Parses the stamp that begins a physical line; on success fills the time,
// thread and level of *line and sets *messageStart to where the message
// begins.
bool ParseLinePrefix(const std::wstring& physical, LogLine* line, size_t* messageStart);

// Parses " [file function:line]" at the end of text; on success fills the
// source fields of *line and sets *suffixStart to where it begins.
bool ParseLineSuffix(const std::wstring& text, LogLine* line, size_t* suffixStart);
