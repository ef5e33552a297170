/*
 * Tests SplitRuns, which parses the backup log text and then the current log text into LogLine
 * entries and groups them into RunLog runs by thread and start line, and ReadRuns, which reads
 * both files from a folder's EventLog subfolder. The helpers build entries in the layout the
 * program writes, so each test can state a log as a sum of entries. The run tests cover rotation,
 * interleaved processes, missing final lines and year changes. The damage tests check that
 * garbage, NULs and torn ends are skipped with a note while every whole entry survives.
 */
#include "report/run_log.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "run/log/log.h"
#include "unit/report/scratch_folder.h"

namespace {

// One entry as the program writes it: "DD-MM HH:MM:SS.mmm:TTTTTTTT vexabldn.exe  [INFO] message
// [file function:line]" and CR LF.
std::wstring Entry(const wchar_t* stamp, DWORD threadId, const std::wstring& message,
                   const wchar_t* level = L"[INFO]", const wchar_t* where = L"jobs.cpp Run:10") {
  // Sixteen characters hold the eight hex digits plus the terminator; swprintf writes them in
  // upper case, so 0x134 becomes "00000134".
  wchar_t thread[16] = {};
  std::swprintf(thread, 16, L"%08lX", static_cast<unsigned long>(threadId));
  // The tag and the level right-aligned in 12 and 7 characters.
  std::wstring levelWord = level;
  // "[INFO]" gets one space in front and "[ERROR]" gets none, so with the literal space before it,
  // "[INFO]" follows the tag after two spaces.
  levelWord.insert(0, 7 - levelWord.size(), L' ');
  // For stamp "13-12 17:52:33.558", thread 0x134 and message "x", this gives "13-12
  // 17:52:33.558:00000134 vexabldn.exe  [INFO] x [jobs.cpp Run:10]" followed by CR LF.
  return std::wstring(stamp) + L":" + thread + L" vexabldn.exe " + levelWord + L" " + message +
         L" [" + where + L"]\r\n";
}

std::wstring Start(const wchar_t* stamp, DWORD threadId, const wchar_t* date) {
  // The message keeps the format's own CR LF, so a start entry spans two lines of the file and its
  // source bracket sits on the second.
  return Entry(stamp, threadId, std::wstring(L"Starting VEXABLDN on (") + date + L")\r\n",
               L"[INFO]", L"main.cpp wWinMain:25");
}

std::wstring Success(const wchar_t* stamp, DWORD threadId) {
  // One of the messages the tests below count as a run's last line.
  return Entry(stamp, threadId, L"CorvaneInstaller successful.");
}

long long MsSince1601(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                      WORD ms) {
  // Fields go in SYSTEMTIME order; day of week is left 0 because SystemTimeToFileTime ignores it.
  SYSTEMTIME time = {year, month, 0, day, hour, minute, second, ms};
  FILETIME file = {};
  ::SystemTimeToFileTime(&time, &file);
  ULARGE_INTEGER value;
  value.LowPart = file.dwLowDateTime;
  value.HighPart = file.dwHighDateTime;
  // A FILETIME counts 100 ns units since 1601, so dividing by 10000 gives milliseconds; no time
  // zone is applied, so expected values are the stamps as written.
  return static_cast<long long>(value.QuadPart / 10000);
}

// True when any note of the run contains the words anywhere in it.
bool HasNote(const RunLog& run, const wchar_t* words) {
  for (const std::wstring& note : run.notes) {
    if (note.find(words) != std::wstring::npos) return true;
  }
  return false;
}

TEST(RunLogEntries, ReadsStampLevelMessageAndSource) {
  const std::wstring log =
      Start(L"13-12 17:52:33.513", 0x134, L"13-12-2026") +
      Entry(L"13-12 17:52:33.558", 0x134, L"BUILDINF_INI not found.", L"[ERROR]",
            L"build_availability.cpp IsBuildAvailable:113") +
      // A message with line breaks of its own and brackets that look like a source.
      Entry(L"13-12 17:52:34.001", 0x134, L"Response:\r\n[a b:1] first\r\nlast [x]", L"[WARN]",
            L"fetch.cpp Fetch:7") +
      Success(L"13-12 17:52:35.000", 0x134);
  // An empty backup string means only the current log is split.
  const std::vector<RunLog> runs = SplitRuns(L"", log);
  ASSERT_EQ(runs.size(), 1u);
  const RunLog& run = runs[0];
  ASSERT_EQ(run.lines.size(), 4u);
  EXPECT_TRUE(run.startSeen);
  EXPECT_TRUE(run.lastLineSeen);
  EXPECT_FALSE(run.cutByRotation);
  EXPECT_EQ(run.year, 2026);
  EXPECT_TRUE(run.notes.empty());

  // The start message loses its CR LF; the date inside it gives the run's year, 2026, which
  // together with each stamp's day and month makes timeMs.
  EXPECT_EQ(run.lines[0].message, L"Starting VEXABLDN on (13-12-2026)");
  EXPECT_EQ(run.lines[0].sourceFile, L"main.cpp");
  EXPECT_EQ(run.lines[0].function, L"wWinMain");
  EXPECT_EQ(run.lines[0].sourceLine, 25u);
  EXPECT_EQ(run.lines[0].threadId, 0x134u);
  EXPECT_EQ(run.lines[0].timeMs, MsSince1601(2026, 12, 13, 17, 52, 33, 513));

  EXPECT_EQ(run.lines[1].level, static_cast<DWORD>(LOG_LEVEL_ERROR));
  EXPECT_EQ(run.lines[1].message, L"BUILDINF_INI not found.");
  EXPECT_EQ(run.lines[1].function, L"IsBuildAvailable");
  // logFile names the file the entry came from, and fileLine counts that file's lines from 1.
  EXPECT_EQ(run.lines[1].logFile, L"vexabldn.log");
  EXPECT_EQ(run.lines[1].fileLine, 3u);  // the start line spans two

  EXPECT_EQ(run.lines[2].level, static_cast<DWORD>(LOG_LEVEL_WARN));
  // CR LF inside a message become LF, and only the bracket group that ends the entry is read as
  // its source, so "[a b:1]" stays in the message.
  EXPECT_EQ(run.lines[2].message, L"Response:\n[a b:1] first\nlast [x]");
  EXPECT_EQ(run.lines[2].sourceFile, L"fetch.cpp");
  EXPECT_EQ(run.lines[2].sourceLine, 7u);
  EXPECT_EQ(run.lines[3].fileLine, 7u);
}

TEST(RunLogEntries, KnowsEveryFinalLineOfTheEntryPoint) {
  struct Case {
    const wchar_t* message;
    bool last;
  };
  const Case cases[] = {
      {L"CorvaneInstaller successful.", true},
      {L"CorvaneInstaller failed.", true},
      {L"InstallVEXASP returns(1)", true},
      {L"InstallVEXASP returns(0)", true},
      {L"Insufficent Command Line Arguments.", true},
      {L"Invalid Command Line Arguments.", true},
      {L"Improper Command line (URL length are too long:-URL1(3000) and URL2(5)).", true},
      {L"CorvaneInstaller failed(525)", false},  // the service pack's product step goes on
      {L"InstallVEXASP failed(525)", false},
      {L"calling InstallVEXASP.", false},
  };
  // Every case is logged at the ERROR level, so only the message decides whether the run has its
  // last line.
  for (const Case& c : cases) {
    const std::wstring log = Start(L"01-02 10:00:00.000", 7, L"1-2-2026") +
                             Entry(L"01-02 10:00:01.000", 7, c.message, L"[ERROR]");
    const std::vector<RunLog> runs = SplitRuns(L"", log);
    ASSERT_EQ(runs.size(), 1u) << c.message;
    EXPECT_EQ(runs[0].lastLineSeen, c.last) << c.message;
  }
}

TEST(RunLogRuns, RunContinuesFromTheBackupIntoTheLog) {
  const std::wstring backup = Start(L"05-03 08:00:00.000", 0x10, L"5-3-2025") +
                              Entry(L"05-03 08:00:01.000", 0x10, L"in the backup");
  // The log picks up on thread 0x10 with no start line, so its lines join the run the backup
  // began.
  const std::wstring log = Entry(L"05-03 08:00:02.000", 0x10, L"after the rotation") +
                           Success(L"05-03 08:00:03.000", 0x10);
  const std::vector<RunLog> runs = SplitRuns(backup, log);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].startSeen);
  EXPECT_TRUE(runs[0].lastLineSeen);
  EXPECT_FALSE(runs[0].cutByRotation);
  ASSERT_EQ(runs[0].lines.size(), 4u);
  // The backup is read first, and each entry keeps the name of the file it came from.
  EXPECT_EQ(runs[0].lines[1].logFile, L"vexabldn.bak");
  EXPECT_EQ(runs[0].lines[2].logFile, L"vexabldn.log");
  // The year 2025 from the start line in the backup carries over to the lines read from the log.
  EXPECT_EQ(runs[0].lines[3].timeMs, MsSince1601(2025, 3, 5, 8, 0, 3, 0));
}

TEST(RunLogRuns, LogThatBeginsMidRunIsCutByRotationAndTakesTheNextRunsYear) {
  // Lines of December before a run that started in January: the year before.
  const std::wstring backup =
      Entry(L"30-12 23:00:00.000", 0x20, L"downloading") + Success(L"30-12 23:00:05.000", 0x20);
  const std::wstring log =
      Start(L"02-01 09:00:00.000", 0x30, L"2-1-2027") + Success(L"02-01 09:00:01.000", 0x30);
  // Splitting across the two files and concatenating both into the log must give the same two
  // runs.
  for (const bool withBackup : {true, false}) {
    const std::vector<RunLog> runs =
        withBackup ? SplitRuns(backup, log) : SplitRuns(L"", backup + log);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[0].startSeen);
    EXPECT_TRUE(runs[0].cutByRotation);
    // The run has no start line, so its own year stays 0. Its timeMs still use 2026, the year
    // before the January 2027 run that follows, since 30 December comes before 2 January.
    EXPECT_EQ(runs[0].year, 0);
    EXPECT_TRUE(HasNote(runs[0], L"begins in the middle of this run"));
    EXPECT_TRUE(HasNote(runs[0], L"year of these lines is not in the log"));
    EXPECT_EQ(runs[0].lines[0].timeMs, MsSince1601(2026, 12, 30, 23, 0, 0, 0));
    EXPECT_TRUE(runs[1].startSeen);
    EXPECT_FALSE(runs[1].cutByRotation);
  }
}

TEST(RunLogRuns, RunWithoutItsLastLineIsNotedAsKilledOrStillRunning) {
  // Both runs are on thread 0x40; the second start line on the same thread closes the first run.
  const std::wstring log = Start(L"10-06 10:00:00.000", 0x40, L"10-6-2026") +
                           Entry(L"10-06 10:00:01.000", 0x40, L"downloading") +
                           Start(L"10-06 11:00:00.000", 0x40, L"10-6-2026") +
                           Entry(L"10-06 11:00:01.000", 0x40, L"downloading");
  const std::vector<RunLog> runs = SplitRuns(L"", log);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FALSE(runs[0].lastLineSeen);
  // The first run is followed by another start and gets the ended-without note; the last run has
  // nothing after it and gets the still-running note.
  EXPECT_TRUE(runs[0].followedByAnotherRun);
  EXPECT_TRUE(HasNote(runs[0], L"ended without its last line"));
  EXPECT_EQ(runs[0].lines.size(), 2u);
  EXPECT_FALSE(runs[1].lastLineSeen);
  EXPECT_FALSE(runs[1].followedByAnotherRun);
  EXPECT_TRUE(HasNote(runs[1], L"still running, or it was killed"));
}

TEST(RunLogRuns, SecondProcessInterleavedIsSplitByThread) {
  // Two processes write into one log. Entries are assigned to runs by thread id, and the runs come
  // in the order of their start lines.
  const std::wstring log =
      Start(L"10-06 10:00:00.000", 0x50, L"10-6-2026") +
      Entry(L"10-06 10:00:01.000", 0x50, L"first: downloading") +
      Start(L"10-06 10:00:02.000", 0x60, L"10-6-2026") +
      Entry(L"10-06 10:00:02.100", 0x50, L"first: still downloading") +
      Entry(L"10-06 10:00:02.200", 0x60, L"Another installation in progress.") +
      Entry(L"10-06 10:00:02.300", 0x60, L"CorvaneInstaller failed.", L"[ERROR]") +
      Entry(L"10-06 10:00:03.000", 0x50, L"first: installing") +
      Success(L"10-06 10:00:09.000", 0x50) +
      // A thread with no start of its own.
      Entry(L"10-06 10:00:10.000", 0x70, L"stray");
  const std::vector<RunLog> runs = SplitRuns(L"", log);
  ASSERT_EQ(runs.size(), 3u);
  // Five lines of thread 0x50: its start, three messages and the success line; the 0x60 entries
  // between them go to the second run.
  ASSERT_EQ(runs[0].lines.size(), 5u);
  EXPECT_EQ(runs[0].lines[2].message, L"first: still downloading");
  EXPECT_TRUE(runs[0].lastLineSeen);
  EXPECT_FALSE(runs[0].followedByAnotherRun);  // its lines go on past the second's start
  ASSERT_EQ(runs[1].lines.size(), 3u);
  EXPECT_EQ(runs[1].lines[1].message, L"Another installation in progress.");
  EXPECT_TRUE(runs[1].lastLineSeen);
  for (const LogLine& line : runs[1].lines) EXPECT_EQ(line.threadId, 0x60u);
  EXPECT_FALSE(runs[2].startSeen);
  // Thread 0x70 has no start line, but unlike a run at the head of the log it is not put down to
  // rotation; a note names the thread in eight hex digits.
  EXPECT_FALSE(runs[2].cutByRotation);
  EXPECT_TRUE(HasNote(runs[2], L"thread 00000070"));
  // Its line is dated in 2026, the year of the runs logged before it.
  EXPECT_EQ(runs[2].lines[0].timeMs, MsSince1601(2026, 6, 10, 10, 0, 10, 0));
}

TEST(RunLogRuns, LinesWrittenBeforeTheStartLineBelongToItsRun) {
  const std::wstring log =
      Start(L"10-06 10:00:00.000", 0x55, L"10-6-2026") +
      Entry(L"10-06 10:00:00.500", 0x55, L"first: downloading") +
      // The second process cannot restrict the library search, before its start line.
      Entry(L"10-06 10:00:01.000", 0x66, L"Restricting the library search failed - errorcode(5).",
            L"[ERROR]", L"main.cpp wWinMain:19") +
      Start(L"10-06 10:00:01.001", 0x66, L"10-6-2026") +
      Entry(L"10-06 10:00:01.002", 0x66, L"CorvaneInstaller failed.", L"[ERROR]") +
      Success(L"10-06 10:00:02.000", 0x55);
  const std::vector<RunLog> runs = SplitRuns(L"", log);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].lines.size(), 3u);
  // The thread 0x66 entry logged before its start line joins the run that start begins, not a run
  // of its own, and leaves no note.
  ASSERT_EQ(runs[1].lines.size(), 3u);
  EXPECT_TRUE(runs[1].startSeen);
  EXPECT_FALSE(runs[1].cutByRotation);
  EXPECT_EQ(runs[1].year, 2026);
  EXPECT_EQ(runs[1].lines[0].function, L"wWinMain");
  EXPECT_TRUE(runs[1].notes.empty());
}

TEST(RunLogRuns, NewYearWithinARunMovesToTheNextYear) {
  const std::wstring log =
      Start(L"31-12 23:59:59.000", 0x80, L"31-12-2026") + Success(L"01-01 00:00:01.000", 0x80);
  const std::vector<RunLog> runs = SplitRuns(L"", log);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].year, 2026);
  // The second stamp, 01-01, comes before the start's 31-12 in the calendar, so it goes to 2027
  // and lies 2000 ms after the start; the run's year stays 2026.
  EXPECT_EQ(runs[0].lines[1].timeMs, MsSince1601(2027, 1, 1, 0, 0, 1, 0));
  EXPECT_EQ(runs[0].lines[1].timeMs - runs[0].lines[0].timeMs, 2000);
}

TEST(RunLogRuns, NewYearBetweenTheStartDateAndItsStampOrBetweenContendingLines) {
  // The date in the start line is taken just before its stamp; and a line
  // stamped before a line of another thread may be written after it.
  const std::wstring log = Start(L"01-01 00:00:00.001", 0x81, L"31-12-2026") +
                           Entry(L"01-01 00:00:00.002", 0x81, L"second") +
                           Entry(L"31-12 23:59:59.999", 0x81, L"stamped earlier") +
                           Success(L"01-01 00:00:00.500", 0x81);
  const std::vector<RunLog> runs = SplitRuns(L"", log);
  ASSERT_EQ(runs.size(), 1u);
  // The start stamp 01-01 00:00:00.001 falls just after the dated 31-12-2026 ends, so it lands in
  // 2027.
  EXPECT_EQ(runs[0].lines[0].timeMs, MsSince1601(2027, 1, 1, 0, 0, 0, 1));
  // Placed in 2026, this stamp lies 3 ms before the previous line; placed in 2027 it would lie
  // almost a year after it, so the nearer year is expected.
  EXPECT_EQ(runs[0].lines[2].timeMs, MsSince1601(2026, 12, 31, 23, 59, 59, 999));
  EXPECT_EQ(runs[0].lines[3].timeMs, MsSince1601(2027, 1, 1, 0, 0, 0, 500));
}

TEST(RunLogDamage, GarbageNulsAndATornEndDoNotBreakTheEntries) {
  const std::wstring nuls(40, L'\0');
  // Lines: 1 garbage, 2-3 the start, 4 "one", 5 garbage, 6 the NULs running straight into the
  // "two" entry, then the torn entry with no source and no CR LF.
  const std::wstring log = L"@@ not a line @@\r\n" +
                           Start(L"10-06 10:00:00.000", 0x90, L"10-6-2026") +
                           Entry(L"10-06 10:00:01.000", 0x90, L"one") + L"%%garbage%%\r\n" + nuls +
                           Entry(L"10-06 10:00:02.000", 0x90, L"two") +
                           L"10-06 10:00:03.000:00000090 vexabldn.exe  [INFO] thr";
  const std::vector<RunLog> runs = SplitRuns(L"", log);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].lines.size(), 4u);
  EXPECT_EQ(runs[0].lines[1].message, L"one");
  EXPECT_EQ(runs[0].lines[2].message, L"two");
  // The torn last entry is kept with the message it has and an empty source.
  EXPECT_EQ(runs[0].lines[3].message, L"thr");
  EXPECT_EQ(runs[0].lines[3].sourceFile, L"");
  EXPECT_TRUE(HasNote(runs[0], L"1 line(s) of vexabldn.log from line 1 "));
  EXPECT_TRUE(HasNote(runs[0], L"1 line(s) of vexabldn.log from line 5 "));
  EXPECT_TRUE(HasNote(runs[0], L"ends in the middle of a line"));
}

TEST(RunLogDamage, DamageIsNotedOnTheRunWhereItIs) {
  const std::wstring backup =
      Start(L"10-06 10:00:00.000", 0x91, L"10-6-2026") + Success(L"10-06 10:00:01.000", 0x91);
  const std::wstring log = Start(L"10-06 11:00:00.000", 0x92, L"10-6-2026") + L"~~~\r\n~~~\r\n" +
                           Success(L"10-06 11:00:01.000", 0x92);
  const std::vector<RunLog> runs = SplitRuns(backup, log);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].notes.empty());
  ASSERT_EQ(runs[1].notes.size(), 1u);
  EXPECT_NE(runs[1].notes[0].find(L"2 line(s) of vexabldn.log from line 3 "), std::wstring::npos);
}

TEST(RunLogDamage, EntryThatLostItsEndMidFileKeepsItsFirstLine) {
  const std::wstring log = Start(L"10-06 10:00:00.000", 0x93, L"10-6-2026") +
                           L"10-06 10:00:01.000:00000093 vexabldn.exe  [INFO] cut here\r\n" +
                           L"~~~\r\n" + Success(L"10-06 10:00:02.000", 0x93);
  const std::vector<RunLog> runs = SplitRuns(L"", log);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].lines.size(), 3u);
  EXPECT_EQ(runs[0].lines[1].message, L"cut here");
  EXPECT_TRUE(runs[0].lines[1].sourceFile.empty());
  EXPECT_TRUE(runs[0].lastLineSeen);
  EXPECT_TRUE(HasNote(runs[0], L"1 line(s) of vexabldn.log from line 4 "));
}

TEST(RunLogDamage, LongDamagedStretchIsReadInLinearTime) {
  // 200,000 lines without a stamp after one entry: read at once, all skipped.
  std::wstring log = Start(L"10-06 10:00:00.000", 0x94, L"10-6-2026");
  for (int i = 0; i < 200000; ++i) log += L"garbage without brackets or stamp\r\n";
  log += Success(L"10-06 10:00:02.000", 0x94);
  const DWORD began = ::GetTickCount();
  const std::vector<RunLog> runs = SplitRuns(L"", log);
  // GetTickCount differences are unsigned, so the elapsed milliseconds still come out right if the
  // counter wraps.
  EXPECT_LT(::GetTickCount() - began, 10000u);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].lines.size(), 2u);
  EXPECT_TRUE(HasNote(runs[0], L"200000 line(s)"));
}

TEST(RunLogDamage, EveryCutOfTheLogKeepsTheWholeEntriesBeforeIt) {
  const std::wstring log = Start(L"10-06 10:00:00.000", 0xA0, L"10-6-2026") +
                           Entry(L"10-06 10:00:01.000", 0xA0, L"two\r\nlines [with] brackets") +
                           Success(L"10-06 10:00:02.000", 0xA0);
  size_t whole = 0;
  // Every prefix of the log, from empty to whole, is split; an entry counts as complete once its
  // source bracket has been read.
  for (size_t cut = 0; cut <= log.size(); ++cut) {
    const std::vector<RunLog> runs = SplitRuns(L"", log.substr(0, cut));
    ASSERT_LE(runs.size(), 1u) << cut;
    size_t complete = 0;
    if (!runs.empty()) {
      for (const LogLine& line : runs[0].lines) complete += line.sourceFile.empty() ? 0 : 1;
    }
    // No entry is lost once written whole, whatever follows.
    EXPECT_GE(complete, whole) << cut;
    whole = complete;
  }
  // At full length the start, the two-line entry with brackets and the success line are all
  // complete.
  EXPECT_EQ(whole, 3u);
}

TEST(RunLogDamage, EmptyOrDamagedOnlyTextGivesNoRun) {
  EXPECT_TRUE(SplitRuns(L"", L"").empty());
  // Nine NULs, plus text with no stamp, even with a bracket that looks like a source, make no
  // entry and so no run.
  EXPECT_TRUE(SplitRuns(std::wstring(9, L'\0'), L"xx\r\n\r\n[a b:1]").empty());
  // A stamp with an impossible month is not a line.
  EXPECT_TRUE(SplitRuns(L"", Entry(L"10-13 10:00:00.000", 1, L"x")).empty());
}

TEST(ReadRuns, ReadsBothFilesFromDiskWhileTheProgramHoldsThemOpen) {
  ScratchFolder folder;
  const std::wstring backup = Start(L"05-03 08:00:00.000", 0x10, L"5-3-2025");
  std::wstring log = Success(L"05-03 08:00:03.000", 0x10);
  // ReadRuns looks in the EventLog subfolder; this backup has no byte-order mark and is still read
  // as UTF-16LE.
  ASSERT_TRUE(folder.Write(L"EventLog\\vexabldn.bak", Utf16LeBytes(backup)));
  // A byte-order mark, and an odd last byte from a cut write.
  ASSERT_TRUE(folder.Write(L"EventLog\\vexabldn.log",
                           "\xFF\xFE" + Utf16LeBytes(log) + std::string(1, '\x31')));
  // Held open for appending the way the program does.
  HANDLE writer =
      ::CreateFileW((folder.path() + L"EventLog\\vexabldn.log").c_str(), FILE_APPEND_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  std::vector<RunLog> runs;
  std::wstring error;
  const bool read = ReadRuns(folder.path(), &runs, &error);
  ::CloseHandle(writer);
  ASSERT_TRUE(read) << testing::PrintToString(error);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].startSeen);
  EXPECT_TRUE(runs[0].lastLineSeen);
  EXPECT_EQ(runs[0].lines.size(), 2u);
  // The odd trailing byte is dropped with a note, and the start and success entries before it are
  // read whole.
  EXPECT_TRUE(HasNote(runs[0], L"odd number of bytes"));
}

TEST(ReadRuns, YearOfARunWithoutStartComesFromTheLogsLastWrite) {
  struct Case {
    const wchar_t* stamp;
    WORD expectedYear;
  };
  // The log was last written in March 2024.
  const Case cases[] = {{L"02-03 10:00:00.000", 2024}, {L"20-11 10:00:00.000", 2023}};
  // A stamp of 2 March falls on or before the last write and gets 2024; 20 November would fall
  // after it, so it gets 2023.
  for (const Case& c : cases) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.Write(L"EventLog\\vexabldn.log", Utf16LeBytes(Success(c.stamp, 0x10))));
    HANDLE file =
        ::CreateFileW((folder.path() + L"EventLog\\vexabldn.log").c_str(), FILE_WRITE_ATTRIBUTES,
                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Noon on 5 March 2024, local time; SetFileTime takes UTC, hence the conversion below.
    SYSTEMTIME local = {2024, 3, 0, 5, 12, 0, 0, 0};
    FILETIME localFile = {}, utc = {};
    ::SystemTimeToFileTime(&local, &localFile);
    ::LocalFileTimeToFileTime(&localFile, &utc);
    ::SetFileTime(file, nullptr, nullptr, &utc);
    ::CloseHandle(file);
    std::vector<RunLog> runs;
    std::wstring error;
    ASSERT_TRUE(ReadRuns(folder.path(), &runs, &error));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].cutByRotation);
    EXPECT_TRUE(HasNote(runs[0], L"last written"));
    SYSTEMTIME time = {};
    ULARGE_INTEGER value;
    // The reverse of MsSince1601: milliseconds go back to 100 ns units, then to calendar fields.
    value.QuadPart = static_cast<ULONGLONG>(runs[0].lines[0].timeMs) * 10000;
    FILETIME asFile = {value.LowPart, value.HighPart};
    ::FileTimeToSystemTime(&asFile, &time);
    EXPECT_EQ(time.wYear, c.expectedYear) << c.stamp;
  }
}

TEST(ReadRuns, EmptyOrMissingFilesGiveWhatIsThere) {
  const std::string empty;
  const std::string oneRun = Utf16LeBytes(Start(L"05-03 08:00:00.000", 0x10, L"5-3-2025") +
                                          Success(L"05-03 08:00:01.000", 0x10));
  const std::string markOnly = "\xFF\xFE";
  const std::string oddByte = "\x31";
  struct Case {
    const std::string* backup;  // null: no such file
    const std::string* log;
    size_t runs;
  };
  // A null pointer leaves that file out. A lone byte-order mark or a single odd byte yields no
  // run, yet the read succeeds in every case.
  const Case cases[] = {
      {&empty, &empty, 0},  {nullptr, &empty, 0},    {&empty, nullptr, 0},   {&oneRun, nullptr, 1},
      {&empty, &oneRun, 1}, {nullptr, &markOnly, 0}, {nullptr, &oddByte, 0},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    // This empty file gives every case an EventLog folder, whichever log files follow.
    ASSERT_TRUE(folder.Write(L"EventLog\\keep", ""));
    if (c.backup != nullptr) {
      ASSERT_TRUE(folder.Write(L"EventLog\\vexabldn.bak", *c.backup));
    }
    if (c.log != nullptr) {
      ASSERT_TRUE(folder.Write(L"EventLog\\vexabldn.log", *c.log));
    }
    std::vector<RunLog> runs;
    std::wstring error;
    EXPECT_TRUE(ReadRuns(folder.path(), &runs, &error));
    ASSERT_EQ(runs.size(), c.runs);
    if (c.runs == 1) {
      EXPECT_TRUE(runs[0].startSeen);
      EXPECT_TRUE(runs[0].lastLineSeen);
    }
  }
}

TEST(ReadRuns, NoLogAtAllIsAnError) {
  ScratchFolder folder;
  std::vector<RunLog> runs;
  std::wstring error;
  // Here there is no EventLog subfolder and neither log file, the only failing read in these
  // tests; the error names the log file.
  EXPECT_FALSE(ReadRuns(folder.path(), &runs, &error));
  EXPECT_NE(error.find(L"vexabldn.log"), std::wstring::npos);
  EXPECT_TRUE(runs.empty());
}

}  // namespace
