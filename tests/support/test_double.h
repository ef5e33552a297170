// The suite's test double (testdouble.exe, docs/testdouble.md) in the unit
// tests: copies under the names a test needs, what each copy is told to do,
// and what it recorded.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace test_double {

using Record = std::map<std::string, std::string>;

std::vector<Record> ReadRecords(const std::wstring& program);

// Copies the double from the program folder to folder + name; returns the path.
inline std::wstring InstallDouble(const std::wstring& folder, const wchar_t* name) {
  std::wstring target = folder + name;
  ::CopyFileW((testing_support::ProgramFolder() + L"testdouble.exe").c_str(), target.c_str(),
              FALSE);
  return target;
}

// A copy of the test double (or of another program) that is removed with
// everything it was told and recorded when the object goes, so that a test
// leaves the folder as it found it.
class ScopedDouble {
 public:
  ScopedDouble(const std::wstring& folder, const wchar_t* name,
               const std::wstring& source = testing_support::ProgramFolder() + L"testdouble.exe")
      : path_(folder + name) {
    ::CopyFileW(source.c_str(), path_.c_str(), FALSE);
  }
  ~ScopedDouble() {
    for (const wchar_t* suffix : {L"", L".record", L".exitcode", L".exitcodes", L".sleep", L".ecd",
                                  L".inststs", L".resultdir", L".tryopen"}) {
      ::DeleteFileW((path_ + suffix).c_str());
    }
  }
  ScopedDouble(const ScopedDouble&) = delete;
  ScopedDouble& operator=(const ScopedDouble&) = delete;

  const std::wstring& path() const { return path_; }
  // One record per start, oldest first.
  std::vector<Record> Records() const { return ReadRecords(path_); }

 private:
  std::wstring path_;
};

inline void SetExitCode(const std::wstring& program, DWORD code) {
  testing_support::WriteText(program + L".exitcode", std::to_string(code));
}

// One exit code per start, in order (the double's ".exitcodes" list); after
// the last one ".exitcode" (or 0) applies again.
inline void SetExitCodes(const std::wstring& program, const std::vector<DWORD>& codes) {
  std::string list;
  for (DWORD code : codes) list += std::to_string(code) + " ";
  testing_support::WriteText(program + L".exitcodes", list);
}

inline void SetSleep(const std::wstring& program, DWORD milliseconds) {
  testing_support::WriteText(program + L".sleep", std::to_string(milliseconds));
}

// At each start the double tries to open file for writing and records the
// outcome as "tryopen" (0, or the Win32 error: 32 while someone holds it).
inline void SetTryOpen(const std::wstring& program, const std::wstring& file) {
  testing_support::WriteText(program + L".tryopen", testing_support::Narrow(file));
}

// The installation result the double leaves as INSTSTS.JSON: {"ecd":text}.
inline void SetResult(const std::wstring& program, const std::string& text) {
  testing_support::WriteText(program + L".ecd", text);
}

// The bytes the double writes as INSTSTS.JSON, verbatim.
inline void SetResultBytes(const std::wstring& program, const std::string& bytes) {
  testing_support::WriteText(program + L".inststs", bytes);
}

// The folder the double writes INSTSTS.JSON into.
inline void SetResultFolder(const std::wstring& program, const std::wstring& folder) {
  testing_support::WriteText(program + L".resultdir", testing_support::Narrow(folder));
}

// One record per start of program, oldest first.
inline std::vector<Record> ReadRecords(const std::wstring& program) {
  std::vector<unsigned char> bytes = testing_support::ReadBytes(program + L".record");
  std::string text(bytes.begin(), bytes.end());
  std::vector<Record> records;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 2;
    if (line == "[start]") {
      records.emplace_back();
    } else if (!records.empty()) {
      size_t equals = line.find('=');
      if (equals != std::string::npos)
        records.back()[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return records;
}

// The records of program once it holds count of them (a child started
// without waiting writes its record a moment later).
inline std::vector<Record> WaitForRecords(const std::wstring& program, size_t count) {
  std::vector<Record> records = ReadRecords(program);
  for (int i = 0; i < 400 && records.size() < count; ++i) {
    ::Sleep(25);
    records = ReadRecords(program);
  }
  return records;
}

// Waits for a started double to end (it may have been started without a wait).
inline void WaitForDouble(const Record& record, DWORD timeout = 15000) {
  auto pid = record.find("pid");
  if (pid == record.end()) return;
  HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, std::stoul(pid->second));
  if (process == nullptr) return;
  if (::WaitForSingleObject(process, timeout) != WAIT_OBJECT_0) ::TerminateProcess(process, 1);
  ::WaitForSingleObject(process, 5000);
  ::CloseHandle(process);
}

}  // namespace test_double
