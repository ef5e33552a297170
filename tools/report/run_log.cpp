#include "run_log.h"

#include <cwchar>
#include <map>

#include "log_entries.h"
#include "run/log/log.h"
#include "shared_file_read.h"

namespace {

const wchar_t kBackupName[] = L"vexabldn.bak";
const wchar_t kLogName[] = L"vexabldn.log";
const wchar_t kStartPrefix[] = L"Starting VEXABLDN on (";

// The entry point's final lines: after one of them the process ends.
const wchar_t* const kLastLines[] = {
    L"CorvaneInstaller successful.",
    L"CorvaneInstaller failed.",
    L"Insufficent Command Line Arguments.",
    L"Invalid Command Line Arguments.",
};
const wchar_t* const kLastLinePrefixes[] = {
    L"InstallVEXASP returns(",
    L"Improper Command line (",
};

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

bool IsStartLine(const LogLine& line) { return StartsWith(line.message, kStartPrefix); }

bool IsLastLine(const LogLine& line) {
  for (const wchar_t* text : kLastLines) {
    if (line.message == text) return true;
  }
  for (const wchar_t* prefix : kLastLinePrefixes) {
    if (StartsWith(line.message, prefix)) return true;
  }
  return false;
}

// A line a process writes before its start line: why the library search or
// the log's mutex could not be set up.
bool IsStartUpLine(const LogLine& line) {
  return line.function == L"wWinMain" || line.function == L"OpenLogMutex";
}

// A calendar day as the start line gives it.
struct Day {
  int year = 0, month = 0, day = 0;
};

// The date of "Starting VEXABLDN on (D-M-Y)"; a year of 0 when it cannot be read.
Day StartDate(const LogLine& line) {
  Day date;
  if (std::swscanf(line.message.c_str() + std::wcslen(kStartPrefix), L"%d-%d-%d", &date.day,
                   &date.month, &date.year) != 3 ||
      date.year < 1601 || date.year > 30827 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > 31) {
    return Day();
  }
  return date;
}

// Days from 1601-01-01 to year-month-day of the proleptic Gregorian calendar.
long long DaysSince1601(int year, int month, int day) {
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int monthIndex = month > 2 ? month - 3 : month + 9;
  const int dayOfYear = (153 * monthIndex + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const long long daysSince1970 = static_cast<long long>(era) * 146097 + dayOfEra - 719468;
  return daysSince1970 + 134774;  // 1601-01-01 is 134774 days before 1970-01-01
}

long long TimeMs(int year, const LogLine& line) {
  const long long days = DaysSince1601(year, line.month, line.day);
  return (((days * 24 + line.hour) * 60 + line.minute) * 60 + line.second) * 1000LL +
         line.millisecond;
}

// Noon of a day, as the reference a line's year is chosen against.
long long NoonMs(const Day& date) {
  return (DaysSince1601(date.year, date.month, date.day) * 24 + 12) * 3600000LL;
}

// Of the years around aroundYear, the one that puts line nearest to aroundMs:
// the stamp has no year, and neighbouring lines are close in time (a New
// Year between them, or a line stamped a little before the one written
// ahead of it).
int NearestYear(const LogLine& line, int aroundYear, long long aroundMs) {
  int best = aroundYear;
  long long bestDistance = -1;
  for (int year = aroundYear - 1; year <= aroundYear + 1; ++year) {
    const long long difference = TimeMs(year, line) - aroundMs;
    const long long distance = difference < 0 ? -difference : difference;
    if (bestDistance < 0 || distance < bestDistance) {
      best = year;
      bestDistance = distance;
    }
  }
  return best;
}

// A line of the log with where it stands among all entries.
struct Placed {
  LogLine line;
  size_t order = 0;
};

struct RunBuild {
  RunLog run;
  std::vector<size_t> orders;  // file order of each line
  DWORD threadId = 0;
  Day startDate;  // from the start line
  bool beforeFirstStart = false;
};

// The year of the last line of a run whose start is not in the log: the
// latest year that does not put it after reference.
int YearNotAfter(const LogLine& line, const Day& reference) {
  const bool later =
      line.month > reference.month || (line.month == reference.month && line.day > reference.day);
  return later ? reference.year - 1 : reference.year;
}

void FillYears(std::vector<RunBuild>* builds, const Day& lastWritten) {
  for (size_t r = 0; r < builds->size(); ++r) {
    RunLog& run = (*builds)[r].run;
    std::vector<LogLine>& lines = run.lines;
    if (lines.empty()) continue;
    if (run.year != 0) {
      // Forwards from the start line's date.
      int year = NearestYear(lines[0], run.year, NoonMs((*builds)[r].startDate));
      lines[0].timeMs = TimeMs(year, lines[0]);
      for (size_t i = 1; i < lines.size(); ++i) {
        year = NearestYear(lines[i], year, lines[i - 1].timeMs);
        lines[i].timeMs = TimeMs(year, lines[i]);
      }
      continue;
    }
    // The year is not in the log: from the next run's start line, else from
    // the time the log was last written; backwards from the last line.
    Day reference = lastWritten;
    const wchar_t* source = L"the time the log was last written";
    for (size_t n = r + 1; n < builds->size(); ++n) {
      const RunBuild& next = (*builds)[n];
      if (next.run.year != 0 && next.orders.front() > (*builds)[r].orders.back()) {
        reference = next.startDate;
        source = L"the next run's start line";
        break;
      }
    }
    int year = YearNotAfter(lines.back(), reference);
    lines.back().timeMs = TimeMs(year, lines.back());
    for (size_t i = lines.size() - 1; i-- > 0;) {
      year = NearestYear(lines[i], year, lines[i + 1].timeMs);
      lines[i].timeMs = TimeMs(year, lines[i]);
    }
    run.notes.push_back(std::wstring(L"The year of these lines is not in the log; it was taken "
                                     L"from ") +
                        source + L" (" + std::to_wstring(year) + L").");
  }
}

bool AnyInformationLine(const std::vector<RunBuild>& builds) {
  for (const RunBuild& build : builds) {
    for (const LogLine& line : build.run.lines) {
      if (line.level == LOG_LEVEL_INFO || line.level == LOG_LEVEL_DEBUG) return true;
    }
  }
  return false;
}

void AddCompletenessNotes(std::vector<RunBuild>* builds, bool backupPresent) {
  const bool informationLogged = AnyInformationLine(*builds);
  for (size_t r = 0; r < builds->size(); ++r) {
    RunBuild& build = (*builds)[r];
    RunLog& run = build.run;
    const size_t lastOrder = build.orders.back();
    for (size_t n = r + 1; n < builds->size(); ++n) {
      const RunBuild& next = (*builds)[n];
      if (next.run.startSeen && next.orders.front() > lastOrder) {
        run.followedByAnotherRun = true;
        break;
      }
    }
    std::vector<std::wstring> notes;
    if (!run.startSeen) {
      if (build.beforeFirstStart) {
        run.cutByRotation = true;
        notes.push_back(backupPresent
                            ? L"The log begins in the middle of this run: its start was removed "
                              L"when the log rotated."
                            : L"The log begins in the middle of this run: its start went into "
                              L"a backup of the log that is no longer there.");
      } else {
        wchar_t thread[16] = {};
        std::swprintf(thread, 16, L"%08lX", static_cast<unsigned long>(build.threadId));
        notes.push_back(std::wstring(L"These lines of thread ") + thread +
                        L" belong to no run whose start is in the log; they are shown as a run "
                        L"of their own.");
      }
    }
    if (!run.startSeen && !informationLogged) {
      notes.push_back(
          L"The log holds no information lines at all: its level (config\\vexaconf.ini) leaves "
          L"them out, so no run's start or end is logged.");
    }
    if (!run.lastLineSeen) {
      notes.push_back(run.followedByAnotherRun
                          ? L"The run ended without its last line: the program was killed, or "
                            L"the computer stopped, before it finished."
                          : L"The log has no last line for this run: it is still running, or it "
                            L"was killed.");
    }
    run.notes.insert(run.notes.begin(), notes.begin(), notes.end());
  }
}

struct SourceText {
  const std::wstring* text;
  const wchar_t* name;
  std::vector<std::wstring> fileNotes;  // damage of the file as a whole
};

// Whether a run without a start holds only start-up lines: then the start
// line of its thread that comes next is its own.
bool OnlyStartUpLines(const RunBuild& build) {
  if (build.run.startSeen) return false;
  for (const LogLine& line : build.run.lines) {
    if (!IsStartUpLine(line)) return false;
  }
  return true;
}

std::vector<RunLog> Split(std::vector<SourceText>* sources, bool backupPresent,
                          const Day& lastWritten) {
  std::vector<RunBuild> builds;
  std::vector<size_t> runOfOrder;  // the run of each entry, in file order
  // Damage, noted on the run of the entry before it (the first run when
  // nothing comes before).
  struct Damage {
    size_t entriesBefore;  // of all files
    std::wstring file;
    size_t count;
    size_t firstLine;
    std::wstring note;  // when not a count of skipped lines
  };
  std::vector<Damage> damages;
  std::map<DWORD, size_t> openRuns;  // by thread: the run its lines go to
  bool startSeenYet = false;
  size_t order = 0;

  for (SourceText& source : *sources) {
    LogFileScan scan = ScanLogText(*source.text, source.name);
    const size_t fileStart = order;
    for (LogLine& line : scan.entries) {
      // The run still open for this thread: at most one per thread, as a
      // start line ends the thread's earlier run.
      const auto open = openRuns.find(line.threadId);
      size_t target = open != openRuns.end() ? open->second : builds.size();
      if (IsStartLine(line)) {
        // The lines the process wrote before its start line are its own.
        if (target == builds.size() || !OnlyStartUpLines(builds[target])) {
          target = builds.size();
          builds.emplace_back();
        }
        RunBuild& build = builds[target];
        build.threadId = line.threadId;
        build.beforeFirstStart = false;
        build.run.startSeen = true;
        build.startDate = StartDate(line);
        build.run.year = build.startDate.year;
        startSeenYet = true;
      } else if (target == builds.size()) {
        builds.emplace_back();
        builds.back().threadId = line.threadId;
        builds.back().beforeFirstStart = !startSeenYet;
      }
      RunBuild& build = builds[target];
      openRuns[line.threadId] = target;
      if (IsLastLine(line)) {
        build.run.lastLineSeen = true;
        openRuns.erase(line.threadId);
      }
      build.orders.push_back(order);
      build.run.lines.push_back(std::move(line));
      runOfOrder.push_back(target);
      ++order;
    }
    for (const SkippedLine& skipped : scan.skipped) {
      const size_t before = fileStart + skipped.entriesBefore;
      if (!damages.empty() && damages.back().note.empty() &&
          damages.back().entriesBefore == before && damages.back().file == source.name) {
        ++damages.back().count;
      } else {
        damages.push_back({before, source.name, 1, skipped.fileLine, std::wstring()});
      }
    }
    if (scan.tornEnd) {
      damages.push_back({order, source.name, 0, 0,
                         std::wstring(source.name) +
                             L" ends in the middle of a line: it was being written as the log "
                             L"was read, the program was stopped while writing it, or the file "
                             L"is damaged at its end."});
    }
    for (const std::wstring& note : source.fileNotes) {
      damages.push_back({order, source.name, 0, 0, note});
    }
  }

  FillYears(&builds, lastWritten);
  AddCompletenessNotes(&builds, backupPresent);
  for (const Damage& damage : damages) {
    if (builds.empty()) break;
    RunLog& run = builds[damage.entriesBefore > 0 ? runOfOrder[damage.entriesBefore - 1] : 0].run;
    if (!damage.note.empty()) {
      run.notes.push_back(damage.note);
    } else {
      run.notes.push_back(std::to_wstring(damage.count) + L" line(s) of " + damage.file +
                          L" from line " + std::to_wstring(damage.firstLine) +
                          L" are not log lines and were skipped: the file is damaged there.");
    }
  }
  std::vector<RunLog> runs;
  runs.reserve(builds.size());
  for (RunBuild& build : builds) runs.push_back(std::move(build.run));
  return runs;
}

SYSTEMTIME LocalNow() {
  SYSTEMTIME now = {};
  ::GetLocalTime(&now);
  return now;
}

}  // namespace

std::vector<RunLog> SplitRuns(const std::wstring& backupText, const std::wstring& logText) {
  std::vector<SourceText> sources = {{&backupText, kBackupName, {}}, {&logText, kLogName, {}}};
  const SYSTEMTIME now = LocalNow();
  return Split(&sources, !backupText.empty(), Day{now.wYear, now.wMonth, now.wDay});
}

bool ReadRuns(const std::wstring& programFolder, std::vector<RunLog>* runs, std::wstring* error) {
  runs->clear();
  const std::wstring folder = WithTrailingBackslash(programFolder) + L"EventLog\\";
  struct FileRead {
    const wchar_t* name = nullptr;
    bool read = false;
    DWORD error = ERROR_SUCCESS;
    std::wstring text;
    std::vector<std::wstring> notes;
    FILETIME lastWrite = {};
  };
  FileRead files[2];
  files[0].name = kBackupName;
  files[1].name = kLogName;
  for (FileRead& file : files) {
    std::string bytes;
    file.read = ReadSharedFile(folder + file.name, &bytes, &file.error, &file.lastWrite);
    if (!file.read) continue;
    bool oddByte = false;
    file.text = WideFromUtf16Le(bytes, &oddByte);
    if (oddByte) {
      file.notes.push_back(std::wstring(file.name) +
                           L" ends with half a character (an odd number of bytes): its last "
                           L"write was cut off, or was under way as the log was read.");
    }
  }
  if (!files[0].read && !files[1].read) {
    if (IsAbsentFileError(files[0].error) && IsAbsentFileError(files[1].error)) {
      *error = L"There is no log in " + folder + L": neither " + kLogName + L" nor " + kBackupName +
               L" is there (the folder is missing, or the program has not logged).";
    } else {
      const FileRead& failed = IsAbsentFileError(files[1].error) ? files[0] : files[1];
      *error = L"The log cannot be read: " + folder + failed.name + L" (error " +
               std::to_wstring(failed.error) + L").";
    }
    return false;
  }
  // The year of lines whose run has no start line comes, failing all else,
  // from the last write of the newest file.
  SYSTEMTIME written = LocalNow();
  const FILETIME& lastWrite = files[1].read ? files[1].lastWrite : files[0].lastWrite;
  FILETIME local = {};
  SYSTEMTIME fromFile = {};
  if ((lastWrite.dwLowDateTime != 0 || lastWrite.dwHighDateTime != 0) &&
      ::FileTimeToLocalFileTime(&lastWrite, &local) && ::FileTimeToSystemTime(&local, &fromFile)) {
    written = fromFile;
  }
  std::vector<SourceText> sources;
  for (FileRead& file : files) {
    if (!file.read && !IsAbsentFileError(file.error)) {
      file.notes.push_back(std::wstring(file.name) + L" exists but cannot be read (error " +
                           std::to_wstring(file.error) + L"): its lines are missing.");
    }
    sources.push_back({&file.text, file.name, file.notes});
  }
  *runs = Split(&sources, files[0].read, Day{written.wYear, written.wMonth, written.wDay});
  return true;
}
