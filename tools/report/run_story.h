// What happened in one run, in the order it happened: built from the run's
// log lines and, for the last run, the result files the run left behind.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "report/folder_files.h"
#include "report/run_log.h"

enum class Phase { StartUp, Download, Checks, Installer, Actions, Report };

struct StoryEvent {
  long long timeMs = 0;
  Phase phase = Phase::StartUp;
  std::wstring text;  // one sentence in plain words, no secrets
};

struct DownloadAttempt {
  long long startMs = 0, endMs = 0;
  std::wstring url;        // user name and password removed
  std::wstring localFile;  // file name only
  bool viaProxy = false;
  bool statusKnown = false;
  DWORD status = 0;      // the download library's status: 101 fetched, 102-111 failures
  long long bytes = -1;  // -1 when unknown
};

struct FileCheck {
  long long timeMs = 0;
  std::wstring file;  // file name only
  std::wstring kind;  // "length", "crc32", "md5", "sha256", "signature", "consistency"
  bool passed = false;
  std::wstring detail;
};

struct InstallerRun {
  bool started = false;
  std::wstring commandLine;
  bool exitCodeKnown = false;
  DWORD exitCode = 0;
  bool resultKnown = false;
  DWORD result = 0;  // installation result (ecd or exit code)
};

struct ReportedItem {
  long long timeMs = 0;
  std::wstring kind;  // "ini", "event", "data_store", "install_action", "status_record"
  std::wstring text;
};

struct FailureCause {
  bool known = false;
  std::wstring text;        // "Both servers refused the manifest (525 / 102, connection failed)"
  DWORD code = 0;           // the run's error code
  std::wstring firstCheck;  // "check that URL1 and URL2 are reachable from this computer, or the
                            // proxy settings"
};

struct RunStory {
  long long startMs = 0, endMs = 0;
  bool complete = false;           // the run's first and last lines are both in the log
  int installId = -1;              // -1 unknown
  std::wstring jobSwitch;          // "" for the protection product job, "-casp" ...
  std::wstring jobName;            // "protection product install", "client-agent service pack" ...
  std::vector<std::wstring> urls;  // user names and passwords removed
  std::vector<DownloadAttempt> downloads;
  std::wstring manifestFile;
  std::vector<std::wstring> manifestNames;  // files the manifest named
  std::vector<FileCheck> checks;
  InstallerRun installer;
  std::vector<StoryEvent> actions;  // post-install actions
  bool restartPending = false;      // the run stopped because a restart is pending
  bool restartRequested = false;    // the run asked for or marked a restart
  std::wstring restartText;
  std::vector<ReportedItem> reports;
  bool errorCodeKnown = false;
  DWORD errorCode = 0;  // the job's error code (vexabldn.ini, SPResult.ini ...)
  bool exitCodeKnown = false;
  int exitCode = 0;                   // 1 success, 0 failure
  FailureCause cause;                 // set when the run failed
  std::vector<StoryEvent> events;     // every event of the story, in order
  std::vector<std::wstring> missing;  // what the log does not tell, in plain words (the
                                      // reader's notes on the run first)
};

// Builds the story of one run. files is what the program folder holds now:
// it is used only when isLastRun (the files are the last run's).
RunStory BuildRunStory(const RunLog& run, const FolderFiles& files, bool isLastRun);
