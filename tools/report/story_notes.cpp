/*
 * Fills in the run's gaps and reported items after the rules have read its log. NoteMissingLines
 * compares the facts the rules gathered with lines a full log would hold, and adds a plain-words
 * note for each one absent. AddFolderFiles turns what was read from the program folder into report
 * items and copies the folder reader's own notes into the gaps. For a job with a positive install
 * id and no known error code, it also takes the code from the matching result INI.
 */
#include "report/story_notes.h"

namespace {

bool HasInfoLines(const RunLog& run) {
  for (const LogLine& line : run.lines) {
    // One line of any other level is enough to treat the log as full.
    if (line.level != 1) return true;  // anything but LOG_LEVEL_ERROR
  }
  return false;
}

bool ReachedInstaller(const RunStory& story) {
  if (story.installer.started) return true;
  for (const StoryEvent& event : story.events) {
    if (event.phase == Phase::Installer) return true;
  }
  return false;
}

void AddValue(const IniValue& value, const wchar_t* what, RunStory* story) {
  if (!value.present) return;
  ReportedItem item;
  item.kind = L"ini";
  item.text = std::wstring(what) + L" now holds " + value.text + L".";
  story->reports.push_back(item);
}

}  // namespace

void NoteMissingLines(const RunLog& run, const StoryFacts& facts, RunStory* story) {
  std::vector<std::wstring>& missing = story->missing;
  // A log of error lines only gets this single note, because every check below would fire on lines
  // the level left out. An empty log skips this note and goes on to the checks.
  if (!run.lines.empty() && !HasInfoLines(run)) {
    missing.push_back(
        L"The log holds only error lines of this run: the log level leaves out the "
        L"others, so the run is told only in part.");
    return;
  }
  if (run.startSeen && !facts.signaturePolicySeen) {
    missing.push_back(
        L"The log has no line about the signature policy at the start (an older "
        L"version of the program, or the line was not logged).");
  }
  // The setup file's signature line is expected only from a product job that reached the
  // installer, either by starting it or by logging an Installer-phase event.
  if (facts.productJob && ReachedInstaller(*story) && !facts.signatureGateSeen) {
    missing.push_back(
        L"The log has no line about the signature check of the setup file (an "
        L"older version of the program, or the line was not logged).");
  }
  if (facts.buildFetched && story->checks.empty()) {
    missing.push_back(
        L"The log has no line about the checks of the downloaded build against its "
        L"manifest.");
  }
  // Only a log whose last line was seen is expected to carry the exit code, and a run whose
  // command line was refused is exempt.
  if (run.lastLineSeen && !story->exitCodeKnown && !facts.commandLineRefused) {
    missing.push_back(L"The log has no line with the program's exit code.");
  }
}

void AddFolderFiles(const FolderFiles& files, RunStory* story) {
  // Each value becomes an item only when the folder reader found it present.
  AddValue(files.errorResult, L"vexabldn.ini [ERROR] RESULT", story);
  AddValue(files.installResult, L"vexabldn.ini [INSTALL] RESULT", story);
  AddValue(files.spResult, L"SPResult.ini [UPGRD_RESULT_INFO] InstallResult", story);
  AddValue(files.upResult, L"UPResult.ini [UPGRD_RESULT_INFO] InstallResult", story);
  if (files.statusRecordPresent) {
    ReportedItem item;
    item.kind = L"status_record";
    item.text = files.statusRecordEcdKnown
                    ? L"INSTSTS.JSON now holds ecd " + NumberText(files.statusRecordEcd) + L"."
                    : std::wstring(L"INSTSTS.JSON is there, without a readable ecd.");
    story->reports.push_back(item);
  }
  if (files.rebootMarkerPresent) {
    ReportedItem item;
    item.kind = L"ini";
    item.text = L"The restart marker InstRes.LST is there: a restart is still pending.";
    story->reports.push_back(item);
  }
  if (!files.installActions.empty()) {
    ReportedItem item;
    item.kind = L"install_action";
    item.text = L"InstAct.lst now ends with \"" + files.installActions.back() + L"\".";
    story->reports.push_back(item);
  }
  // The folder reader's notes are added to the gaps unchanged, after the notes from the log.
  for (const std::wstring& note : files.notes) story->missing.push_back(note);
  // The client-agent jobs log no line when their result INI is written.
  if (!story->errorCodeKnown && story->installId > 0) {
    // Ids 1 and 2 read SPResult.ini and any other positive id reads UPResult.ini. For example, id
    // 2 with InstallResult "0" sets error code 0 and marks it known. Text that is not a whole
    // number leaves the code unknown.
    const IniValue& result =
        (story->installId == 1 || story->installId == 2) ? files.spResult : files.upResult;
    long long value = 0;
    if (result.present && ParseNumber(result.text, &value)) {
      story->errorCodeKnown = true;
      story->errorCode = static_cast<DWORD>(value);
    }
  }
}
