// What the rules of the story share while a run's lines are read: the story
// being filled, the phase the run is in, and what the failure cause needs
// to know of the run's course.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "report/run_log.h"
#include "report/run_story.h"
#include "run/report/code_table.h"

// What the run met on its way, for the failure cause.
struct StoryFacts {
  bool productJob = false;  // the protection product job ran (also after a service pack)
  bool agentJob = false;    // a client-agent job ran
  bool commandLineRefused = false;
  std::wstring commandLineReason;
  bool alreadyRunning = false;
  bool improperProxy = false;
  bool manifestFetched = false;
  bool manifestRefused = false;
  std::wstring manifestReason;
  bool noDiskSpace = false;
  bool buildFileTried = false;  // the build file itself was asked for
  bool buildFetched = false;
  bool checkFailed = false;
  std::wstring checkFailedKind;  // "length", "CRC-32", "MD5", "SHA-256", "signature"
  std::wstring checkFailedDetail;
  bool presentBuildRefused = false;  // a build in build\ failed its check (507)
  std::wstring presentBuildReason;
  bool installFolderFailed = false;
  bool installerNotStarted = false;
  bool resultUnreadable = false;
  std::wstring resultReason;
  bool setupFailureExit = false;
  bool productJobCodeKnown = false;  // "ERROR CODE:-(%d)"
  DWORD productJobCode = 0;
  bool productAfterAgentFailed = false;  // "CorvaneInstaller failed(%lu)"
  DWORD productAfterAgentCode = 0;
  bool agentInnerCodeKnown = false;  // "DownloadAndInstallCA failed ... (%lu)."
  DWORD agentInnerCode = 0;
  bool tenantPrepareFailed = false;
  bool consentFailed = false;
  bool agentFileDownloadFailed = false;
  bool signatureGateSeen = false;
  bool signaturePolicySeen = false;
  bool setupHoldFailed = false;
  bool otherEditionNotRecognised = false;  // "AV is not of TDM."
  int argumentCount = -1;                  // "Cmdline arg cnt => (%d)"
  bool manifestHasSha256 = false;
  bool checksRunning = false;  // between "Before" and "After calling VerifyBuildConsistency"
  size_t checksAtStart = 0;
  bool errorIniWritten = false;
  bool statusCodeKnown = false;  // "Error found : %d"
  DWORD statusCode = 0;
  bool statusEventFailed = false;
  bool resultIniFailed = false;
  bool helperGaveUp = false;
  bool libraryFailed = false;
  bool guardFailed = false;       // "CreateEventEx failed."
  long long manifestLength = -1;  // the build's length the manifest names
  std::wstring buildName;
};

class StoryBuilder {
 public:
  explicit StoryBuilder(RunStory* story) : story_(story) {}

  RunStory& story() { return *story_; }
  StoryFacts& facts() { return facts_; }
  Phase phase() const { return phase_; }

  // Appends an event at the line's time in phase (or the phase the run is
  // already in, when that comes later: phases only go forward).
  StoryEvent& Event(const LogLine& line, Phase phase, const std::wstring& text);
  // An event in the phase the run is in.
  StoryEvent& Note(const LogLine& line, const std::wstring& text);

  // A download attempt begins / ends (the status to the last open attempt).
  void BeginDownload(const LogLine& line, const std::wstring& url, const std::wstring& localPath,
                     bool viaProxy);
  void EndDownload(const LogLine& line, DWORD status);
  DownloadAttempt* OpenDownload();
  DownloadAttempt* LastDownload();

  void AddCheck(const LogLine& line, const std::wstring& file, const std::wstring& kind,
                bool passed, const std::wstring& detail);
  // A report to the agent; the Report phase begins with the first one that
  // writes the run's results (inReportPhase), the others keep the phase.
  void AddReport(const LogLine& line, const std::wstring& kind, const std::wstring& text,
                 bool inReportPhase);
  void AddAction(const LogLine& line, const std::wstring& text);

  // What the run was doing last, for a run that ends before its last line.
  void Doing(const std::wstring& text) { doing_ = text; }
  const std::wstring& doing() const { return doing_; }

 private:
  RunStory* story_;
  StoryFacts facts_;
  Phase phase_ = Phase::StartUp;
  bool anyEvent_ = false;
  std::wstring doing_;
  int openDownload_ = -1;
};

// A rule: the program's own format of one line (copied from its source),
// the function that logs it where the format alone is ambiguous, and what
// the line adds to the story. The arguments are the texts the format's
// conversions matched.
using StoryArgs = std::vector<std::wstring>;
using StoryHandler = void (*)(StoryBuilder& builder, const LogLine& line, const StoryArgs& args);

struct StoryRule {
  const wchar_t* format;
  const wchar_t* where;  // the function or the source file that logs it; null: any
  StoryHandler handler;
};

// The rule tables, one per concern.
const std::vector<StoryRule>& StartUpRules();
const std::vector<StoryRule>& DownloadRules();
const std::vector<StoryRule>& CheckRules();
const std::vector<StoryRule>& InstallRules();
const std::vector<StoryRule>& ActionRules();
const std::vector<StoryRule>& ReportRules();
const std::vector<StoryRule>& AgentJobRules();

// Small helpers the rules share.
std::wstring FileNameOf(const std::wstring& path);
bool ParseNumber(const std::wstring& text, long long* value);
DWORD NumberOr(const std::wstring& text, DWORD fallback);
// The first clause of the code table's meaning of code in kind, as a phrase ("no
// connection", no final period), or "" when the table does not know it.
std::wstring CodePhrase(CodeKind kind, DWORD code);
// "102, no connection" (or "102" when the table does not know it).
std::wstring CodeWithPhrase(CodeKind kind, DWORD code);
std::wstring NumberText(long long value);
