// Test-side reading of a fixture log: UTF-8 text as the program's log
// holds it in UTF-16 (one entry a line, a message that holds line breaks
// spanning lines), cut into LogLine entries of one run.
#pragma once

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/run_log.h"

namespace story_test {

// Calls MultiByteToWideChar once to size the result and once to fill it. Empty input returns at
// once, since a zero length there fails rather than giving an empty result.
inline std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
  return out;
}

// VEXA_REPORT_FIXTURES is a build-time path. A file that cannot be opened yields an empty string,
// so the run parsed from it has no lines.
inline std::string ReadFixture(const std::string& name) {
  std::ifstream file(std::string(VEXA_REPORT_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Bounds-checked, so a short line fails the shape test instead of reading past its end.
inline bool IsDigitAt(const std::wstring& text, size_t at) {
  return at < text.size() && text[at] >= L'0' && text[at] <= L'9';
}

// "DD-MM HH:MM:SS.mmm:TTTTTTTT vexabldn.exe  [LEVEL] "
inline bool HasPrefix(const std::wstring& text) {
  // A '0' in the shape stands for any digit, and every other character must match exactly. Then "
  // vexabldn.exe " must begin at column 27, after the 8 thread-id characters.
  const wchar_t* shape = L"00-00 00:00:00.000:";
  for (size_t i = 0; shape[i] != L'\0'; ++i) {
    if (shape[i] == L'0' ? !IsDigitAt(text, i) : text.size() <= i || text[i] != shape[i]) {
      return false;
    }
  }
  return text.find(L" vexabldn.exe ", 19) == 27;
}

// Safe only after HasPrefix has checked these columns are digits; otherwise stoi throws.
inline int Number(const std::wstring& text, size_t at, size_t count) {
  return std::stoi(text.substr(at, count));
}

// One entry (its physical lines joined with "\n") into a LogLine.
inline LogLine ParseEntry(const std::wstring& entry, size_t fileLine) {
  LogLine line;
  line.day = Number(entry, 0, 2);
  line.month = Number(entry, 3, 2);
  line.hour = Number(entry, 6, 2);
  line.minute = Number(entry, 9, 2);
  line.second = Number(entry, 12, 2);
  line.millisecond = Number(entry, 15, 3);
  line.threadId = static_cast<DWORD>(std::stoul(entry.substr(19, 8), nullptr, 16));
  // Counts each month as 31 days and ignores the year, which is enough to order one run's lines.
  // 13-12 17:52:33.513 gives ((((12*31+13)*24+17)*60+52)*60+33)*1000+513 = 33328353513.
  line.timeMs = ((((static_cast<long long>(line.month) * 31 + line.day) * 24 + line.hour) * 60 +
                  line.minute) *
                     60 +
                 line.second) *
                    1000 +
                line.millisecond;
  // The level is the text between the first '[' after the thread id and the following "] ".
  const size_t open = entry.find(L'[', 27);
  const size_t close = entry.find(L"] ", open);
  const std::wstring level = entry.substr(open + 1, close - open - 1);
  // ERROR is 1, INFO 2, WARN 4, and any other level 8.
  line.level = level == L"ERROR" ? 1 : level == L"INFO" ? 2 : level == L"WARN" ? 4 : 8;
  // The message ends at the last " [", so a message that holds " [" itself stays whole. The -3
  // drops the closing ']' of the "[file function:line]" suffix.
  const size_t suffix = entry.rfind(L" [");
  line.message = entry.substr(close + 2, suffix - close - 2);
  const std::wstring where = entry.substr(suffix + 2, entry.size() - suffix - 3);
  const size_t blank = where.find(L' ');
  const size_t colon = where.rfind(L':');
  line.sourceFile = where.substr(0, blank);
  // The function runs from the first blank to the last colon, and the source line number follows
  // that colon.
  line.function = where.substr(blank + 1, colon - blank - 1);
  line.sourceLine = static_cast<unsigned>(std::stoul(where.substr(colon + 1)));
  line.logFile = L"vexabldn.log";
  line.fileLine = fileLine;
  return line;
}

// Messages that end a run: the installer's success or failure, the service pack's return, or a
// refused command line.
inline bool IsLastLine(const std::wstring& message) {
  return message == L"CorvaneInstaller successful." || message == L"CorvaneInstaller failed." ||
         message.rfind(L"InstallVEXASP returns(", 0) == 0 ||
         message.rfind(L"Improper Command line (", 0) == 0 ||
         message == L"Invalid Command Line Arguments." ||
         message == L"Insufficent Command Line Arguments.";
}

// The run a fixture holds (its lines one run's, oldest first).
inline RunLog RunFromText(const std::string& utf8) {
  // Splits the text into physical lines without their '\r', then starts a new entry at each line
  // that has the prefix. Later lines are joined on with "\n". Lines before the first prefixed line
  // belong to no entry and are dropped. entryLine is 1-based.
  RunLog run;
  std::wstring text = FromUtf8(utf8);
  std::vector<std::wstring> physical;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(L'\n', at);
    if (end == std::wstring::npos) end = text.size();
    std::wstring piece = text.substr(at, end - at);
    if (!piece.empty() && piece.back() == L'\r') piece.pop_back();
    physical.push_back(piece);
    at = end + 1;
  }
  std::wstring entry;
  size_t entryLine = 0;
  auto flush = [&]() {
    if (!entry.empty()) run.lines.push_back(ParseEntry(entry, entryLine));
    entry.clear();
  };
  for (size_t i = 0; i < physical.size(); ++i) {
    if (HasPrefix(physical[i])) {
      flush();
      entry = physical[i];
      entryLine = i + 1;
    } else if (!entry.empty()) {
      entry += L"\n" + physical[i];
    }
  }
  flush();
  for (const LogLine& line : run.lines) {
    // A start line marks the start as seen and fixes the year at 2026, since the log lines carry
    // none.
    if (line.message.rfind(L"Starting VEXABLDN on (", 0) == 0) {
      run.startSeen = true;
      run.year = 2026;
    }
  }
  // The run counts as finished only when its final parsed entry is one of the closing messages.
  run.lastLineSeen = !run.lines.empty() && IsLastLine(run.lines.back().message);
  return run;
}

inline RunLog RunFromFixture(const std::string& name) { return RunFromText(ReadFixture(name)); }

}  // namespace story_test
