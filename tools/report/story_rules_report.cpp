// What a run reports: the error-number INI, the status record, the install
// actions, the agent's events and data-store item, the result INIs of the
// client-agent jobs, the job's error code and the exit.
#include "report/story_builder.h"

namespace {

// "12/13/2026[17:52:33]Downloading Shield Build.\n": the text after the
// time stamp.
std::wstring ActionText(const std::wstring& message) {
  // Copies the message and cuts everything up to and including the first ']', then trims the end.
  // Lines without a stamp pass through whole.
  std::wstring text = message;
  const size_t stamp = text.find(L']');
  // find returns npos when no '[' exists, and npos is never below stamp, so text with a ']' but no
  // '[' before it is kept whole. Only the first ']' counts: in "[a]b]c" the result is "b]c".
  if (stamp != std::wstring::npos && text.find(L'[') < stamp) text = text.substr(stamp + 1);
  // Only trailing newline, carriage return and space are removed. Leading spaces and tabs stay. A
  // tail made only of these characters leaves an empty string, and the empty() test stops the loop
  // there.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return text;
}

// Sets the run's end time to the time of the line that reports the exit, so Summary's duration
// ends at that line. A later call overwrites code and end time. Only 1 takes the success text, as
// in Outcome in story_text.cpp.
void SetExit(StoryBuilder& b, const LogLine& line, int exitCode) {
  RunStory& story = b.story();
  story.exitCodeKnown = true;
  story.exitCode = exitCode;
  story.endMs = line.timeMs;
  b.Event(line, Phase::Report,
          exitCode == 1 ? L"The program ends with exit code 1 (success)."
                        : L"The program ends with exit code 0 (failure).");
}

// Records the code without adding an event. Each call overwrites, so when several lines carry an
// error code the last one in the log is the one Summary prints.
void SetErrorCode(StoryBuilder& b, DWORD code) {
  RunStory& story = b.story();
  story.errorCodeKnown = true;
  story.errorCode = code;
}

// Each rule pairs a log pattern with printf-style specifiers and a handler. a[i] is the text
// captured for the i-th specifier, in order. For example, in the first rule a[0] is the error
// number and a[1] the message.
const std::vector<StoryRule> kRules = {
    {L"Write [ErrNo - %d, ErrMsg - %s] to file (%s)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // The third %s, the file, is captured but not shown. ActionText removes the message's own
       // time stamp so the report does not show two times.
       b.AddReport(
           line, L"install_action",
           L"Install action " + a[0] + L" written to InstAct.lst: \"" + ActionText(a[1]) + L"\"",
           false);
     }},
    {L"Calling Before OpenEvent (AV_Download_Status)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // Only a note. The report entry comes from the failure rule that follows, if that line
       // appears.
       b.Note(line, L"Telling the agent that the build is downloaded (event AV_Download_Status).");
     }},
    {L"OpenEvent (AV_Download_Status) failed", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.AddReport(line, L"event",
                   L"The agent's event AV_Download_Status could not be opened (no agent waits "
                   L"for it).",
                   false);
     }},
    {L"OpenEvent (AV_Download_failed) failed - Error Code (%lu).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.AddReport(
           line, L"event",
           L"The agent's event AV_Download_Failed could not be opened (error " + a[0] + L").",
           true);
     }},
    {L"CVINST_RES:(%d) and VEXABLDN.EXE_RES:(%d).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // installer.result is set only when nothing set it before, so the first installation result
       // seen is kept and later lines only add report entries. 0 is the fallback passed to
       // NumberOr.
       InstallerRun& installer = b.story().installer;
       if (!installer.resultKnown) {
         installer.resultKnown = true;
         installer.result = NumberOr(a[0], 0);
       }
       b.AddReport(line, L"ini",
                   L"vexabldn.ini gets ERROR " + a[1] + L" and INSTALL " + a[0] +
                       L" (the installation result).",
                   true);
     }},
    {L"Path (%s).", L"WriteErrorNo",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // The flag lets only the first matching Path line per run produce the report entry, however
       // often the log repeats it.
       if (b.facts().errorIniWritten) return;
       b.facts().errorIniWritten = true;
       b.AddReport(line, L"ini", L"The result is written to vexabldn.ini for the agent.", true);
     }},
    {L"WritePrivateProfileString failed - errorcode(%d).", L"WriteErrorNo",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.AddReport(line, L"ini", L"vexabldn.ini could not be written (error " + a[0] + L").", true);
     }},
    {L"Error found : %d", nullptr,
     [](StoryBuilder& b, const LogLine&, const StoryArgs& a) {
       // Stores the code with no output. The "Json data" rule reads it, so the code appears in the
       // status-record entry only if this line comes earlier in the log.
       b.facts().statusCodeKnown = true;
       b.facts().statusCode = NumberOr(a[0], 0);
     }},
    {L"Json data : %S", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       const StoryFacts& facts = b.facts();
       // If no "Error found" line came first, the entry has no code.
       b.AddReport(line, L"status_record",
                   facts.statusCodeKnown
                       ? L"The status record INSTSTS.JSON is written with code " +
                             NumberText(facts.statusCode) + L"."
                       : std::wstring(L"The status record INSTSTS.JSON is written."),
                   true);
     }},
    {L"WriteInstallationInfoInInststs failed", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.AddReport(line, L"status_record", L"The status record INSTSTS.JSON could not be written.",
                   true);
     }},
    {L"ERROR CODE:-(%d)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // Marks the run as a product job even when no command-line rule did. The code also becomes
       // the run's error code through SetErrorCode.
       StoryFacts& facts = b.facts();
       facts.productJob = true;
       facts.productJobCodeKnown = true;
       facts.productJobCode = NumberOr(a[0], 0);
       SetErrorCode(b, facts.productJobCode);
       b.Event(line, Phase::Report,
               L"The job's error code is " +
                   CodeWithPhrase(CodeKind::ErrorCode, facts.productJobCode) + L".");
     }},
    {L"OpenEvent failed Error (%lu): hEvtAvInstallStatus found null", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // This flag is raised here and by the two generic OpenEvent/SetEvent rules below. The
       // second-attempt rule does not raise it, because that line only follows a first failure.
       b.facts().statusEventFailed = true;
       b.AddReport(line, L"event",
                   L"The agent's installation status event could not be opened (error " + a[0] +
                       L"): trying again in 5 seconds.",
                   true);
     }},
    {L"OpenEvent failed in second attempt. Error (%lu): hEvtAvInstallStatus found null", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.AddReport(
           line, L"event",
           L"The installation status event could not be opened again (error " + a[0] + L").", true);
     }},
    {L"OpenEvent failed ( %s ) error (%lu)", L"status_event.cpp",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().statusEventFailed = true;
       b.AddReport(line, L"event",
                   L"The event " + a[0] + L" could not be opened (error " + a[1] + L").", true);
     }},
    {L"SetEvent failed ( %s ) error (%lu)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().statusEventFailed = true;
       b.AddReport(line, L"event",
                   L"The event " + a[0] + L" could not be set (error " + a[1] + L").", true);
     }},
    {L"Start", L"SetPendingAction",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       // The item number is fixed text, not read from the line. This pattern is the bare word
       // "Start", so the rule carries a second field, unlike most entries here.
       b.AddReport(line, L"data_store",
                   L"Item 47 (an installation status the agent has not yet been told) is stored "
                   L"in the agent's data store.",
                   true);
     }},
    {L"CLSetDataByType failed for:%lu", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // a[0] is the item number from the line, so any item that fails is reported, not only the
       // one above.
       b.AddReport(line, L"data_store",
                   L"Item " + a[0] + L" could not be stored in the agent's data store.", true);
     }},
    {L"CLOpenDatabase failed", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) {
       b.AddReport(line, L"data_store", L"The agent's data store could not be opened.", true);
     }},
    {L"CorvaneInstaller successful.", L"RunProtectionProductJob",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) { SetExit(b, line, 1); }},
    {L"CorvaneInstaller failed.", L"RunProtectionProductJob",
     [](StoryBuilder& b, const LogLine& line, const StoryArgs&) { SetExit(b, line, 0); }},
    // The client-agent jobs.
    {L"InstallVEXASP failed(%lu)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // Sets the error code but not the exit. The exit comes from the "InstallVEXASP returns"
       // rule.
       const DWORD code = NumberOr(a[0], 0);
       SetErrorCode(b, code);
       b.Event(
           line, Phase::Report,
           L"The client-agent job failed with " + CodeWithPhrase(CodeKind::ErrorCode, code) + L".");
     }},
    {L"WriteInstallResultInIniAndNotifyCA for SP Failed. (%lu)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // SPResult.ini and UPResult.ini failures raise one shared flag, so it does not tell which
       // file failed.
       b.facts().resultIniFailed = true;
       b.AddReport(line, L"ini",
                   L"SPResult.ini could not be written or its event set (error " + a[0] + L").",
                   true);
     }},
    {L"WriteInstallResultInIniAndNotifyCA for UP Failed. (%lu)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.facts().resultIniFailed = true;
       b.AddReport(line, L"ini",
                   L"UPResult.ini could not be written or its event set (error " + a[0] + L").",
                   true);
     }},
    {L"Open Event failed ( %s ) error (%lu)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.AddReport(line, L"event",
                   L"The result event " + a[0] + L" could not be opened (error " + a[1] + L").",
                   true);
     }},
    {L"OpenEvent ( %s ) failed - Error Code (%lu).", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       b.AddReport(line, L"event",
                   L"The event " + a[0] + L" could not be opened (error " + a[1] + L").", true);
     }},
    {L"CorvaneInstaller failed(%lu)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       // Kept in its own fields, apart from productJobCode and the run's error code. The failure
       // of the product job run after the agent job therefore neither replaces the agent job's
       // error code nor sets the exit.
       StoryFacts& facts = b.facts();
       facts.productAfterAgentFailed = true;
       facts.productAfterAgentCode = NumberOr(a[0], 0);
       b.Event(line, Phase::Report,
               L"The protection product job carried with it failed with " +
                   CodeWithPhrase(CodeKind::ErrorCode, facts.productAfterAgentCode) + L".");
     }},
    {L"InstallVEXASP returns(%d)", nullptr,
     [](StoryBuilder& b, const LogLine& line, const StoryArgs& a) {
       RunStory& story = b.story();
       // 0 is the fallback passed to NumberOr.
       const int exitCode = static_cast<int>(NumberOr(a[0], 0));
       // A service pack that was started logs no line of its own.
       if (exitCode == 1 && (story.installId == 1 || story.installId == 2) &&
           !story.installer.started) {
         story.installer.started = true;
         b.Event(line, Phase::Installer,
                 L"The service pack was started (it is not waited for; no line of its own).");
       }
       // The exit is set after the event, on every match, so the last such line decides the
       // outcome.
       SetExit(b, line, exitCode);
     }},
};

}  // namespace

// Returns the file's static rule table; the reference stays valid for the whole program.
const std::vector<StoryRule>& ReportRules() { return kRules; }
