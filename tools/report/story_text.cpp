/*
 * Turns a finished RunStory, plus the RunLog it came from, into one wide-string text report.
 * StoryText calls one helper per section in a fixed order and each appends to the same string.
 * Line adds a newline and Heading puts a blank line before each title. Summary, Job, Timeline and
 * Restart always print; the other sections return without output when their data is empty or
 * absent. The story and log are only read.
 */
#include "report/story_text.h"

#include <cstdio>
#include <string>

#include "report/code_words.h"
#include "run/report/error_codes.h"
#include "report/report_time.h"
#include "report/story_phases.h"
#include "report/utf8_text.h"

namespace {

// The longest phase fills all 40 columns and the others are scaled to it.
constexpr size_t kBarWidth = 40;

void Line(std::wstring* out, const std::wstring& text) {
  *out += text;
  *out += L"\n";
}

void Heading(std::wstring* out, const wchar_t* title) {
  *out += L"\n";
  Line(out, title);
}

std::wstring Outcome(const RunStory& story) {
  // Only exit code 1 is read as success, matching SetExit in the report rules.
  if (!story.exitCodeKnown) return L"unknown (the log does not say how the run ended)";
  return story.exitCode == 1 ? L"success (exit code 1)" : L"failure (exit code 0)";
}

void Summary(const RunStory& story, const RunLog& run, std::wstring* out) {
  std::wstring first = L"Run of vexabldn.exe";
  // The wording differs when the start line is missing. An empty log prints no time at all.
  if (run.startSeen) {
    first += L" started " + LogTimeText(story.startMs, true);
  } else if (!run.lines.empty()) {
    first += L" (start not in the log; first line " + LogTimeText(story.startMs, true) + L")";
  }
  // The duration is shown only when the end is not before the start. An unfinished story adds a
  // qualifier saying the log stops there.
  if (story.endMs >= story.startMs && !run.lines.empty()) {
    first += L", " + DurationText(story.endMs - story.startMs);
    if (!story.complete) first += L" as far as the log goes";
  }
  Line(out, first);
  Line(out, L"Outcome: " + Outcome(story));
  if (story.cause.known) {
    std::wstring cause = L"Cause: " + story.cause.text;
    if (!story.cause.firstCheck.empty()) cause += L": " + story.cause.firstCheck;
    // A full stop is added unless the text already ends in one.
    if (!cause.empty() && cause.back() != L'.') cause += L".";
    Line(out, cause);
  }
  // This combination gets its own wording. Any other known code is spelled out through CodeWords.
  if (story.errorCodeKnown && story.errorCode == 0 && story.exitCodeKnown && story.exitCode == 0) {
    Line(out, L"Error code: 0 (the agent is told 0, although the job failed)");
  } else if (story.errorCodeKnown) {
    Line(out, L"Error code: " + CodeWords(CodeKind::ErrorCode, story.errorCode));
  }
}

void Job(const RunStory& story, std::wstring* out) {
  Heading(out, L"Job");
  std::wstring job =
      story.jobName.empty() ? L"not known (the command line is not in the log)" : story.jobName;
  // The ID is printed only once a job was set; a negative ID means none.
  if (story.installId >= 0) {
    job += L" (install ID " + std::to_wstring(story.installId);
    job += story.jobSwitch.empty() ? L", no switch)" : L", switch " + story.jobSwitch + L")";
  }
  Line(out, L"  " + job);
  for (size_t i = 0; i < story.urls.size(); ++i) {
    Line(out, L"  URL" + std::to_wstring(i + 1) + L": " + story.urls[i]);
  }
}

void Timeline(const RunStory& story, std::wstring* out) {
  Heading(out, L"Timeline");
  std::array<long long, kPhaseCount> durations = PhaseDurations(story);
  long long longest = 0;
  for (long long duration : durations) longest = duration > longest ? duration : longest;
  for (size_t i = 0; i < kPhaseCount; ++i) {
    // The division rounds up, so any non-zero phase gets at least one '#'. For phases of 3000 ms
    // and 1000 ms, the longest is 3000: the first gets 40 and the second gets (40000 + 2999) /
    // 3000 = 14. When every phase is 0, all bars are empty.
    size_t width =
        longest > 0 ? static_cast<size_t>((durations[i] * kBarWidth + longest - 1) / longest) : 0;
    wchar_t name[16];
    // %hs prints the narrow name that PhaseName returns, left-aligned in 10 columns.
    std::swprintf(name, 16, L"  %-10hs ", PhaseName(static_cast<Phase>(i)));
    std::wstring bar(width, L'#');
    // Padding to the full bar width keeps the durations in one column.
    bar.resize(kBarWidth, L' ');
    Line(out, name + bar + L" " + DurationText(durations[i]));
  }
}

std::wstring Throughput(const DownloadAttempt& attempt) {
  long long milliseconds = attempt.endMs - attempt.startMs;
  // A negative byte count leaves the whole throughput text out.
  if (attempt.bytes < 0) return std::wstring();
  std::wstring text = L", " + std::to_wstring(attempt.bytes) + L" bytes";
  // The rate needs a positive elapsed time and a recorded end. For example, 2048000 bytes in 2000
  // ms gives 1024000 bytes/s, printed as "at 1000.0 KB/s".
  if (milliseconds > 0 && attempt.endMs > 0) {
    wchar_t rate[48];
    double perSecond =
        static_cast<double>(attempt.bytes) * 1000.0 / static_cast<double>(milliseconds);
    std::swprintf(rate, 48, L" at %.1f KB/s", perSecond / 1024.0);
    text += rate;
  }
  return text;
}

void Downloads(const RunStory& story, std::wstring* out) {
  if (story.downloads.empty()) return;
  Heading(out, L"Downloads");
  for (const DownloadAttempt& attempt : story.downloads) {
    std::wstring text = L"  " + LogTimeText(attempt.startMs, false) + L"  " + attempt.localFile +
                        L" from " + attempt.url +
                        (attempt.viaProxy ? L" through the proxy: " : L" without proxy: ");
    if (attempt.statusKnown && attempt.status == DOWNLOAD_STATUS_SUCCESS) {
      text += L"fetched (101)";
    } else if (attempt.statusKnown) {
      text += L"failed, " + CodeWords(CodeKind::DownloadStatus, attempt.status);
    } else {
      text += L"no outcome in the log";
    }
    // The time is left out when the end is missing or not after the start.
    if (attempt.endMs > attempt.startMs)
      text += L", " + DurationText(attempt.endMs - attempt.startMs);
    text += Throughput(attempt);
    Line(out, text);
  }
}

void Manifest(const RunStory& story, std::wstring* out) {
  // Skipped only when both the file and the names are empty.
  if (story.manifestFile.empty() && story.manifestNames.empty()) return;
  Heading(out, L"Manifest");
  std::wstring names;
  for (const std::wstring& name : story.manifestNames)
    names += (names.empty() ? L"" : L", ") + name;
  Line(out, L"  " +
                (story.manifestFile.empty() ? std::wstring(L"the manifest") : story.manifestFile) +
                (names.empty() ? L": no file name read" : L" names " + names));
}

void Checks(const RunStory& story, std::wstring* out) {
  if (story.checks.empty()) return;
  Heading(out, L"Checks");
  for (const FileCheck& check : story.checks) {
    std::wstring text = L"  " + LogTimeText(check.timeMs, false) + L"  " + check.file + L" " +
                        check.kind + L": " + (check.passed ? L"passed" : L"FAILED");
    if (!check.detail.empty()) text += L" (" + check.detail + L")";
    Line(out, text);
  }
}

void Installer(const RunStory& story, std::wstring* out) {
  const InstallerRun& installer = story.installer;
  // The section appears once the installer was started or a command line is known.
  if (!installer.started && installer.commandLine.empty()) return;
  Heading(out, L"Installer");
  if (!installer.commandLine.empty()) Line(out, L"  Command line: " + installer.commandLine);
  Line(out, L"  Exit code: " + (installer.exitCodeKnown ? std::to_wstring(installer.exitCode)
                                                        : std::wstring(L"not in the log")));
  Line(out,
       L"  Result: " + (installer.resultKnown ? CodeWords(CodeKind::InstallResult, installer.result)
                                              : std::wstring(L"not in the log")));
}

void Events(const wchar_t* title, const std::vector<StoryEvent>& events, std::wstring* out) {
  if (events.empty()) return;
  Heading(out, title);
  for (const StoryEvent& event : events) {
    Line(out, L"  " + LogTimeText(event.timeMs, false) + L"  " + event.text);
  }
}

void Restart(const RunStory& story, std::wstring* out) {
  Heading(out, L"Restart");
  // The fixed text set on a pending restart wins over the two flags.
  if (!story.restartText.empty()) {
    Line(out, L"  " + story.restartText);
  } else {
    Line(out, story.restartPending     ? L"  A restart was pending: the run stopped."
              : story.restartRequested ? L"  The run asked for a restart."
                                       : L"  None pending, none asked for.");
  }
}

// An item without a time was read from the files the run left.
std::wstring ItemTime(long long timeMs) {
  // A time of 0 or less marks an item read from files, not from a log line.
  return timeMs > 0 ? LogTimeText(timeMs, false) : std::wstring(L"files now   ");
}

void Reports(const RunStory& story, std::wstring* out) {
  if (story.reports.empty()) return;
  Heading(out, L"Reported to the client agent");
  for (const ReportedItem& item : story.reports) {
    Line(out, L"  " + ItemTime(item.timeMs) + L"  " + item.text);
  }
}

void Story(const RunStory& story, std::wstring* out) {
  if (story.events.empty()) return;
  Heading(out, L"What happened, in order");
  for (const StoryEvent& event : story.events) {
    wchar_t phase[16];
    // Phase names are padded to 9 columns so the event texts line up.
    std::swprintf(phase, 16, L"%-9hs", PhaseName(event.phase));
    Line(out, L"  " + LogTimeText(event.timeMs, false) + L"  " + phase + L"  " + event.text);
  }
}

// The story holds the reader's notes on the run too.
void Missing(const RunStory& story, std::wstring* out) {
  if (story.missing.empty()) return;
  Heading(out, L"What the log does not tell");
  for (const std::wstring& note : story.missing) Line(out, L"  - " + note);
}

}  // namespace

// Sections come out in the order called here. Summary starts without a leading blank line because
// it does not use Heading.
std::wstring StoryText(const RunStory& story, const RunLog& run) {
  std::wstring out;
  Summary(story, run, &out);
  Job(story, &out);
  Timeline(story, &out);
  Downloads(story, &out);
  Manifest(story, &out);
  Checks(story, &out);
  Installer(story, &out);
  Events(L"Post-install actions", story.actions, &out);
  Restart(story, &out);
  Reports(story, &out);
  Story(story, &out);
  Missing(story, &out);
  return out;
}
