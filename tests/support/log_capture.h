// The diagnostic log in the unit tests: every level sent to a file of the
// test's own while a LogCapture lives, and the UTF-16LE text read back whole,
// line by line, or as the messages of one function.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "run/log/log.h"
#include "support/test_support.h"

namespace testing_support {

// The text of a log file (UTF-16LE without a byte-order mark).
inline std::wstring ReadLogText(const std::wstring& path) {
  std::vector<unsigned char> bytes = ReadBytes(path);
  std::wstring text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return text;
}

// The lines of a log text, each ended by "\r\n" (a last line without one is
// not complete and left out).
inline std::vector<std::wstring> LogLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  size_t end;
  while ((end = text.find(L"\r\n", start)) != std::wstring::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class LogCapture {
 public:
  explicit LogCapture(const TempFolder& folder) : path_(folder.File(L"capture.log")) {
    SetLogSettings(path_.c_str(), folder.File(L"capture.bak").c_str(), 0xF, 0);
  }
  ~LogCapture() { SetLogSettings(L"", L"", 0, 0); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Forgets what was logged so far.
  void Clear() const { ::DeleteFileW(path_.c_str()); }

  std::wstring Text() const { return ReadLogText(path_); }
  bool Contains(const std::wstring& part) const { return Text().find(part) != std::wstring::npos; }

  // The messages logged under function, in order. A line reads
  // "<stamp> vexabldn.exe [LEVEL] <message> [<file> <function>:<line>]".
  std::vector<std::wstring> Messages(const std::wstring& function) const {
    std::vector<std::wstring> messages;
    for (const std::wstring& line : LogLines(Text())) {
      size_t level = line.find(L"] ");
      size_t place = line.rfind(L" [");
      if (level == std::wstring::npos || place == std::wstring::npos || place < level) continue;
      size_t name = line.find(L' ', place + 2);
      size_t colon = line.rfind(L':');
      if (name == std::wstring::npos || colon == std::wstring::npos || colon < name) continue;
      if (line.compare(name + 1, colon - name - 1, function) != 0) continue;
      messages.push_back(line.substr(level + 2, place - level - 2));
    }
    return messages;
  }

 private:
  std::wstring path_;
};

}  // namespace testing_support
