// The program's log read back as runs: the log and its backup parsed into
// lines, cut into one run per "Starting VEXABLDN on (...)" line, with what a
// reader must know about each run's completeness.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One line of the log: "DD-MM HH:MM:SS.mmm:TTTTTTTT vexabldn.exe  [INFO] message [file
// function:line]". A message that holds line breaks spans several physical lines; they are joined
// back with "\n".
struct LogLine {
  long long timeMs =
      0;  // milliseconds since 1601-01-01 local time (year from the run's start line)
  int day = 0, month = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  DWORD threadId = 0;
  DWORD level = 0;       // LOG_LEVEL_ERROR, _INFO, _WARN or _DEBUG
  std::wstring message;  // the message only, without prefix and suffix
  std::wstring sourceFile;
  std::wstring function;
  unsigned sourceLine = 0;
  std::wstring logFile;  // "vexabldn.bak" or "vexabldn.log"
  size_t fileLine = 0;   // 1-based physical line in that file
};

struct RunLog {
  std::vector<LogLine> lines;
  int year = 0;                       // from the start line; 0 when the start is missing
  bool startSeen = false;             // the run's "Starting VEXABLDN" line is in the log
  bool lastLineSeen = false;          // the entry point's final line is there
  bool cutByRotation = false;         // the beginning was lost when the log rotated
  bool followedByAnotherRun = false;  // a later run started after it
  // What the log cannot tell about this run, in plain words, e.g. "The log
  // begins in the middle of this run: its start was removed when the log
  // rotated." Filled by the reader; the story adds its own.
  std::vector<std::wstring> notes;
};

// Reads "EventLog\vexabldn.bak" then "EventLog\vexabldn.log" of programFolder
// (either may be missing) and returns every run, oldest first. False, with
// a reason in *error, only when neither file can be read.
bool ReadRuns(const std::wstring& programFolder, std::vector<RunLog>* runs, std::wstring* error);

// The same from log text already in memory (UTF-16 without the byte-order
// mark, as the files hold it), for the tests: backupText may be empty.
std::vector<RunLog> SplitRuns(const std::wstring& backupText, const std::wstring& logText);
