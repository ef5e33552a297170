/*
 * Holds the shared steps the story rules call as log lines are matched. Each step appends to the
 * RunStory the builder points at and, through Event, adds a timed event whose phase never moves
 * back. A download is tracked by its index in the story's download list, so a later status line
 * can close the attempt that a begin line opened. A failing check is recorded in the builder's
 * facts, and Doing keeps the last activity. The free helpers below turn paths, numbers and
 * code-table entries into the words the events use.
 */
#include "report/story_builder.h"

#include <cwchar>

#include "report/utf8_text.h"

StoryEvent& StoryBuilder::Event(const LogLine& line, Phase phase, const std::wstring& text) {
  // The first event sets the phase outright; later ones can only move it forward. For example,
  // with phase_ at Checks, a Download event is stored as Checks.
  if (!anyEvent_ || static_cast<int>(phase) > static_cast<int>(phase_)) phase_ = phase;
  anyEvent_ = true;
  StoryEvent event;
  event.timeMs = line.timeMs;
  event.phase = phase_;
  event.text = text;
  // The reference points into the events vector and is invalidated by the next push_back, so
  // callers use it at once.
  story_->events.push_back(event);
  return story_->events.back();
}

StoryEvent& StoryBuilder::Note(const LogLine& line, const std::wstring& text) {
  return Event(line, phase_, text);
}

void StoryBuilder::BeginDownload(const LogLine& line, const std::wstring& url,
                                 const std::wstring& localPath, bool viaProxy) {
  DownloadAttempt attempt;
  attempt.startMs = line.timeMs;
  attempt.url = url;
  attempt.localFile = FileNameOf(localPath);
  attempt.viaProxy = viaProxy;
  // When the file fetched is the build the manifest names, its byte count is taken from the
  // manifest length; otherwise bytes keeps its default.
  if (!facts_.buildName.empty() && attempt.localFile == facts_.buildName) {
    attempt.bytes = facts_.manifestLength;
  }
  story_->downloads.push_back(attempt);
  // An index rather than a pointer keeps the open attempt reachable after later push_backs
  // reallocate the vector.
  openDownload_ = static_cast<int>(story_->downloads.size()) - 1;
  Event(line, Phase::Download,
        L"Downloading " + attempt.localFile + L" from " + url +
            (viaProxy ? L" through the proxy." : L" without a proxy."));
  Doing(L"downloading " + attempt.localFile + L" from " + url);
}

DownloadAttempt* StoryBuilder::OpenDownload() {
  if (openDownload_ < 0) return nullptr;
  return &story_->downloads[static_cast<size_t>(openDownload_)];
}

DownloadAttempt* StoryBuilder::LastDownload() {
  return story_->downloads.empty() ? nullptr : &story_->downloads.back();
}

void StoryBuilder::EndDownload(const LogLine& line, DWORD status) {
  DownloadAttempt* attempt = OpenDownload();
  if (attempt == nullptr) {
    // The second line of one outcome names the status again.
    attempt = LastDownload();
    // With no open attempt, the status goes to the last attempt unless it already holds this same
    // status. A repeated 101 for an attempt ended with 101 is ignored, while a different status
    // overwrites the earlier one and logs another note.
    if (attempt == nullptr || (attempt->statusKnown && attempt->status == status)) return;
  }
  attempt->endMs = line.timeMs;
  attempt->statusKnown = true;
  attempt->status = status;
  // Closing the attempt sends any further status line down the fallback path above.
  openDownload_ = -1;
  // Only status 101 is reported as a fetch; every other status is reported as a failed download.
  if (status == 101) {
    Note(line, L"Fetched " + attempt->localFile + L" (download status " +
                   CodeWithPhrase(CodeKind::DownloadStatus, status) + L").");
  } else {
    Note(line, L"The download of " + attempt->localFile + L" failed (download status " +
                   CodeWithPhrase(CodeKind::DownloadStatus, status) + L").");
  }
}

void StoryBuilder::AddCheck(const LogLine& line, const std::wstring& file, const std::wstring& kind,
                            bool passed, const std::wstring& detail) {
  FileCheck check;
  check.timeMs = line.timeMs;
  check.file = FileNameOf(file);
  check.kind = kind;
  check.passed = passed;
  check.detail = detail;
  story_->checks.push_back(check);
  // Only the first failing check is kept in the facts; later failures still go into the checks
  // list and the events.
  if (!passed && !facts_.checkFailed) {
    facts_.checkFailed = true;
    facts_.checkFailedKind = kind;
    facts_.checkFailedDetail = detail;
  }
  Event(line, Phase::Checks, detail);
  // A check without a file name is described as the downloaded file.
  Doing(L"checking " + (check.file.empty() ? std::wstring(L"the downloaded file") : check.file));
}

void StoryBuilder::AddReport(const LogLine& line, const std::wstring& kind,
                             const std::wstring& text, bool inReportPhase) {
  ReportedItem item;
  item.timeMs = line.timeMs;
  item.kind = kind;
  item.text = text;
  story_->reports.push_back(item);
  if (inReportPhase) {
    Event(line, Phase::Report, text);
    Doing(L"reporting the result");
  } else {
    // Outside the Report phase the item becomes an event of the current phase, so it never moves
    // the phase forward.
    Note(line, text);
  }
}

void StoryBuilder::AddAction(const LogLine& line, const std::wstring& text) {
  // The actions list receives a copy of the event just appended to the events list.
  story_->actions.push_back(Event(line, Phase::Actions, text));
  Doing(L"carrying out the actions after the installation");
}

std::wstring FileNameOf(const std::wstring& path) {
  // Both separators count. A path with neither is returned whole, and one ending in a separator
  // gives an empty name.
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool ParseNumber(const std::wstring& text, long long* value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  const long long parsed = std::wcstoll(text.c_str(), &end, 10);
  // The whole text must be consumed, apart from the leading space and sign that wcstoll accepts.
  // "12x" fails, and out-of-range digits come back clamped by wcstoll.
  if (end == nullptr || *end != L'\0') return false;
  *value = parsed;
  return true;
}

DWORD NumberOr(const std::wstring& text, DWORD fallback) {
  long long value = 0;
  // Text that does not parse yields the fallback; NumberOr(L"x", 0) is 0.
  return ParseNumber(text, &value) ? static_cast<DWORD>(value) : fallback;
}

std::wstring CodePhrase(CodeKind kind, DWORD code) {
  const CodeInfo* info = FindCode(kind, code);
  // An unknown code or an empty meaning gives "", which CodeWithPhrase turns into the bare number.
  if (info == nullptr || info->meaning == nullptr || info->meaning[0] == '\0') return L"";
  std::wstring phrase = FromUtf8(info->meaning);
  // The meaning's first clause is its phrase: "No connection: the server name
  // was not resolved, ..." says "no connection" inside a sentence.
  size_t clause = phrase.find_first_of(L":;(");
  // The check clause > 0 keeps a meaning that starts with one of these marks whole instead of
  // emptying it.
  if (clause != std::wstring::npos && clause > 0) phrase.erase(clause);
  while (!phrase.empty() && (phrase.back() == L'.' || phrase.back() == L' ')) phrase.pop_back();
  // Only a capital followed by a non-capital is lowered. "No connection" becomes "no connection",
  // while "CRC mismatch" keeps its case.
  if (phrase.size() > 1 && phrase[0] >= L'A' && phrase[0] <= L'Z' &&
      !(phrase[1] >= L'A' && phrase[1] <= L'Z')) {
    phrase[0] = static_cast<wchar_t>(phrase[0] - L'A' + L'a');
  }
  return phrase;
}

std::wstring CodeWithPhrase(CodeKind kind, DWORD code) {
  const std::wstring phrase = CodePhrase(kind, code);
  return phrase.empty() ? NumberText(code) : NumberText(code) + L", " + phrase;
}

std::wstring NumberText(long long value) { return std::to_wstring(value); }
