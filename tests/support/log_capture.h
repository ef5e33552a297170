// Sends every log level to a file of the test's own while it lives, and reads
// the lines back as (function, message) pairs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "run/log/log.h"
#include "support/test_support.h"

namespace testing_support {

class LogLines {
 public:
  explicit LogLines(const TempFolder& folder) : path_(folder.File(L"lines.log")) {
    SetLogSettings(path_.c_str(), folder.File(L"lines.bak").c_str(), 0xF, 0);
  }
  ~LogLines() { SetLogSettings(L"", L"", 0, 0); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  // Forgets what was logged so far.
  void Clear() const { ::DeleteFileW(path_.c_str()); }

  // The messages logged under function, in order. A line reads
  // "<stamp> vexabldn.exe [LEVEL] <message> [<file> <function>:<line>]".
  std::vector<std::wstring> Messages(const std::wstring& function) const {
    std::vector<std::wstring> messages;
    std::vector<unsigned char> bytes = ReadBytes(path_);
    std::wstring text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    size_t start = 0;
    size_t end;
    while ((end = text.find(L"\r\n", start)) != std::wstring::npos) {
      std::wstring line = text.substr(start, end - start);
      start = end + 2;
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
