/*
 * Tests BuildRunStory by building stories from fixture logs, or from log text the test writes or
 * edits, and checking the cause, codes, downloads, checks, installer, reports, phases and gap
 * notes they hold. Each run comes from RunFromFixture or RunFromText as a RunLog. Some tests
 * change its flags or lines before building. The third argument to BuildRunStory marks the run as
 * the last one: only then do FolderFiles contents reach the reports, and an unfinished run may
 * still be running. Dump and Narrow render a story as ASCII for SCOPED_TRACE, so any failing
 * expectation prints the whole story.
 */
#include "report/run_story.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "story_fixture.h"

namespace {

using story_test::RunFromFixture;
using story_test::RunFromText;

// Renders the job, install id, cause (text, code, first check), each event as its phase number and
// text, and each missing note, one per line. It is used only in failure traces.
std::wstring Dump(const RunStory& story) {
  std::wstring text = L"job " + story.jobName + L" (" + std::to_wstring(story.installId) +
                      L")\ncause: " + story.cause.text + L" [" + std::to_wstring(story.cause.code) +
                      L"] first check: " + story.cause.firstCheck + L"\n";
  for (const StoryEvent& event : story.events) {
    text += std::to_wstring(static_cast<int>(event.phase)) + L" " + event.text + L"\n";
  }
  for (const std::wstring& note : story.missing) text += L"missing: " + note + L"\n";
  return text;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// Every text the story holds, for the secrets test.
std::vector<std::wstring> AllTexts(const RunStory& story) {
  // The scalar text fields come first, then every list's texts. A text field of RunStory not
  // gathered here is not searched by the secrets test.
  std::vector<std::wstring> texts = {
      story.jobSwitch,   story.jobName,    story.manifestFile,    story.installer.commandLine,
      story.restartText, story.cause.text, story.cause.firstCheck};
  texts.insert(texts.end(), story.urls.begin(), story.urls.end());
  texts.insert(texts.end(), story.manifestNames.begin(), story.manifestNames.end());
  texts.insert(texts.end(), story.missing.begin(), story.missing.end());
  // A download gives both its URL and its local file name, since either could carry a credential
  // taken from the command line.
  for (const DownloadAttempt& attempt : story.downloads) {
    texts.push_back(attempt.url);
    texts.push_back(attempt.localFile);
  }
  for (const FileCheck& check : story.checks) {
    texts.push_back(check.file);
    texts.push_back(check.detail);
  }
  for (const ReportedItem& item : story.reports) texts.push_back(item.text);
  for (const StoryEvent& event : story.events) texts.push_back(event.text);
  for (const StoryEvent& event : story.actions) texts.push_back(event.text);
  return texts;
}

// One row of the fault matrix (tests/faults): the failing first run of the
// row, trimmed from the corpus log of that row.
struct FaultRow {
  // File name under the fixture folder, read by RunFromFixture.
  const char* fixture;
  // Expected value of story.cause.known; when false, the row instead expects a known exit code of
  // 1.
  bool failed;
  // Zero is expected too, for causes such as a killed run or a refused command line.
  DWORD code;                       // the cause's code when failed
  // Each word is searched case-sensitively as a substring of the cause text, in any order.
  std::vector<std::wstring> words;  // words the cause must hold
};

// One entry per fault-matrix run. Rows with failed false are runs that recovered, such as a file
// fetched from the second server.
const FaultRow kFaultRows[] = {
    // test_download_faults.py
    {"both_servers_refused.log", true, 525, {L"Both servers refused the manifest", L"102"}},
    {"manifest_missing.log", true, 525, {L"manifest", L"not found", L"104"}},
    {"build_file_missing.log", true, 525, {L"vexasetup.exe", L"not found", L"104"}},
    {"build_file_from_second_server.log", false, 0, {}},
    {"connection_dropped.log", true, 525, {L"vexasetup.exe", L"107"}},
    {"corrupted_byte.log", true, 525, {L"MD5"}},
    {"sha256_one_bit_off.log", true, 525, {L"SHA-256"}},
    {"sha256_63_digits.log", true, 525, {L"SHA-256", L"hexadecimal"}},
    {"wrong_length.log", true, 525, {L"length"}},
    {"unsigned_build.log", true, 525, {L"signature"}},
    {"tampered_build.log", true, 525, {L"signature"}},
    {"killed_during_download.log", true, 0, {L"before its last line", L"download", L"stopped"}},
    {"slow_body.log", false, 0, {}},
    {"server_never_answers.log", true, 525, {L"vexasetup.exe"}},
    // test_input_faults.py
    {"manifest_without_section.log", true, 525, {L"manifest", L"531"}},
    {"manifest_length_not_a_number.log", true, 525, {L"length"}},
    {"manifest_name_300.log", true, 525, {L"manifest", L"531"}},
    {"manifest_name_leaving_folder.log", true, 525, {L"plain file name", L"531"}},
    {"manifest_name_device.log", true, 525, {L"manifest", L"531"}},
    {"manifest_checksum_100.log", false, 0, {}},
    {"url_512.log", true, 500, {L"URL"}},
    {"url_513.log", true, 0, {L"command line was refused"}},
    // test_install_faults.py
    {"killed_waiting_installer.log", true, 0, {L"before its last line", L"installer", L"stopped"}},
    {"stale_result.log", true, 555, {L"INSTSTS.JSON", L"older"}},
    {"installer_exit_131.log", true, 557, {L"exit code 131"}},
    {"installer_cannot_start.log", true, 552, {L"could not be started"}},
    {"malformed_result_empty.log", true, 555, {L"INSTSTS.JSON", L"empty"}},
    // test_guard_faults.py
    {"second_start_product.log", true, 501, {L"Another installation"}},
    {"second_start_service_pack.log", true, 574, {L"Another installation"}},
    {"second_start_upgrade.log", true, 574, {L"Another installation"}},
    {"second_start_service_pack_with_product.log", true, 574, {L"Another installation", L"501"}},
    {"restart_needed.log", true, 567, {L"restart", L"110"}},
    {"restart_pending.log", true, 502, {L"not been restarted"}},
    {"marker_left_no_shutdown_time.log", true, 502, {L"not been restarted"}},
    {"marker_left_shutdown_before.log", true, 502, {L"not been restarted"}},
    {"marker_left_shutdown_after.log", false, 0, {}},
    // test_machine_faults.py
    {"changed_cleaner.log", true, 507, {L"clean.exe"}},
    {"corrupt_msiconf.log", true, 562, {L"another edition", L"102"}},
    // The corpus has no run of the next two rows (they need root): their
    // fixtures are the lines the sources log on that way, in that order.
    {"drive_too_small.log", true, 525, {L"free space", L"33554432"}},
    {"install_folder_of_another_user.log", true, 505, {L"installation folder"}},
    {"unreadable_scanchk.log", false, 0, {}},
    {"read_only_backup.log", false, 0, {}},
    // test_agent_faults.py
    {"tenant_not_base64.log", true, 573, {L"clagnt.dat"}},
    {"tenant_readable_nulls.log", false, 0, {}},
    {"helper_pipe_busy.log", false, 0, {}},
    {"helper_never_answers.log", false, 0, {}},
    {"no_user_for_consent.log", true, 0, {L"consent"}},
    {"proxy_product_two_urls.log", true, 525, {L"proxy", L"526"}},
    {"proxy_product_one_url.log", true, 525, {L"proxy", L"526"}},
    {"proxy_product_account.log", true, 525, {L"proxy", L"526"}},
    {"proxy_service_pack.log", true, 581, {L"proxy"}},
};

TEST(RunStory, EachFaultRowGetsItsCauseAndCode) {
  for (const FaultRow& row : kFaultRows) {
    SCOPED_TRACE(row.fixture);
    // Every fixture must parse to at least one line. A wrong name or an unreadable file yields an
    // empty run, and the ASSERT ends the whole test there.
    RunLog run = RunFromFixture(row.fixture);
    ASSERT_FALSE(run.lines.empty());
    // Without this flag, a run that stops early could read as still running rather than stopped
    // (see KilledRunSaysWhereItStopped), and the killed rows' words would not match.
    run.followedByAnotherRun = true;  // each row's run was followed by its rerun
    // Empty folder files and not the last run, so only the log lines decide the story.
    const RunStory story = BuildRunStory(run, FolderFiles(), false);
    // Pushed after building so the trace of this row shows the story that was built.
    SCOPED_TRACE(Narrow(Dump(story)));
    // An ASSERT inside the loop returns from the whole test. A row whose cause presence differs
    // stops the rows after it from being checked.
    ASSERT_EQ(story.cause.known, row.failed);
    if (!row.failed) {
      EXPECT_TRUE(story.exitCodeKnown && story.exitCode == 1);
      continue;
    }
    EXPECT_EQ(story.cause.code, row.code);
    // A known cause must always name a first check, whatever its code.
    EXPECT_FALSE(story.cause.firstCheck.empty());
    for (const std::wstring& word : row.words) {
      EXPECT_NE(story.cause.text.find(word), std::wstring::npos) << Narrow(word);
    }
  }
}

// The time of the first event of each phase, in phase order; -1 when the
// phase has none.
std::vector<long long> PhaseStarts(const RunStory& story) {
  // Six slots, one per phase value. Events are visited in story order and only the first per phase
  // is kept. Phases 0,0,1 at times 10,20,30 give {10,30,-1,-1,-1,-1}.
  std::vector<long long> starts(6, -1);
  for (const StoryEvent& event : story.events) {
    long long& start = starts[static_cast<size_t>(event.phase)];
    if (start < 0) start = event.timeMs;
  }
  return starts;
}

// Matches the whole message exactly and returns the first such line's time, or -1, so a changed
// message makes the phase-start check fail.
long long TimeOf(const RunLog& run, const std::wstring& message) {
  for (const LogLine& line : run.lines) {
    if (line.message == message) return line.timeMs;
  }
  return -1;
}

// True when any text contains part anywhere in it.
bool HasText(const std::vector<std::wstring>& texts, const std::wstring& part) {
  for (const std::wstring& text : texts) {
    if (text.find(part) != std::wstring::npos) return true;
  }
  return false;
}

// Prefixes each report with its kind, so one expectation checks kind and text together, as in
// "ini: vexabldn.ini gets ERROR 568 and INSTALL 1".
std::vector<std::wstring> ReportTexts(const RunStory& story) {
  std::vector<std::wstring> texts;
  for (const ReportedItem& item : story.reports) texts.push_back(item.kind + L": " + item.text);
  return texts;
}

TEST(RunStory, SuccessfulProductRun) {
  const RunLog run = RunFromFixture("demo_success.log");
  const RunStory story = BuildRunStory(run, FolderFiles(), false);
  SCOPED_TRACE(Narrow(Dump(story)));

  EXPECT_FALSE(story.cause.known);
  EXPECT_TRUE(story.complete);
  // A product run carries install id 0 and no job switch, unlike the client agent jobs below.
  EXPECT_EQ(story.installId, 0);
  EXPECT_EQ(story.jobSwitch, L"");
  EXPECT_EQ(story.urls, (std::vector<std::wstring>{L"http://127.0.0.1:51705/build",
                                                   L"http://localhost:51705/build/"}));
  // The manifest is fetched first and the setup file second.
  ASSERT_EQ(story.downloads.size(), 2u);
  EXPECT_EQ(story.downloads[0].localFile, L"vexadef.ini");
  EXPECT_FALSE(story.downloads[0].viaProxy);
  EXPECT_EQ(story.downloads[1].url, L"http://127.0.0.1:51705/build/vexasetup.exe");
  EXPECT_EQ(story.downloads[1].bytes, 774688);
  for (const DownloadAttempt& attempt : story.downloads) {
    EXPECT_TRUE(attempt.statusKnown && attempt.status == 101);
    EXPECT_LT(attempt.startMs, attempt.endMs);
  }
  EXPECT_EQ(story.manifestFile, L"vexadef.ini");
  EXPECT_EQ(story.manifestNames, std::vector<std::wstring>{L"vexasetup.exe"});
  ASSERT_EQ(story.checks.size(), 2u);
  EXPECT_EQ(story.checks[0].kind, L"consistency");
  EXPECT_EQ(story.checks[1].kind, L"signature");
  EXPECT_TRUE(story.checks[0].passed && story.checks[1].passed);
  EXPECT_TRUE(story.installer.started);
  EXPECT_NE(story.installer.commandLine.find(L"vexasetup.exe"), std::wstring::npos);
  EXPECT_TRUE(story.installer.exitCodeKnown && story.installer.exitCode == 0);
  EXPECT_TRUE(story.installer.resultKnown && story.installer.result == 1);
  // The last action of a successful product run tells of the client agent restart.
  EXPECT_TRUE(
      HasText(std::vector<std::wstring>{story.actions.back().text}, L"client agent was restarted"));
  EXPECT_FALSE(story.restartPending || story.restartRequested);
  const std::vector<std::wstring> reports = ReportTexts(story);
  EXPECT_TRUE(HasText(reports, L"ini: vexabldn.ini gets ERROR 568 and INSTALL 1"));
  EXPECT_TRUE(HasText(reports, L"install_action: Install action 16"));
  EXPECT_TRUE(HasText(reports, L"event: The installation status event could not be opened"));
  EXPECT_TRUE(HasText(reports, L"data_store: Item 47"));
  // With no cause, the story still carries error code 568 and exit code 1, the same values the ini
  // report holds.
  EXPECT_TRUE(story.errorCodeKnown && story.errorCode == 568);
  EXPECT_TRUE(story.exitCodeKnown && story.exitCode == 1);
  EXPECT_TRUE(story.missing.empty());

  // Each phase begins at the line that starts it.
  const std::vector<long long> starts = PhaseStarts(story);
  // Phase 0 starts at the story's start time. Each later phase must start at the exact log line
  // that opens it, so an event placed in the wrong phase moves a start.
  EXPECT_EQ(starts[0], story.startMs);
  EXPECT_EQ(starts[1], TimeOf(run, L"calling DownloadCVBuild2."));
  EXPECT_EQ(starts[2], TimeOf(run, L"Before calling VerifyBuildConsistency."));
  EXPECT_EQ(starts[3], TimeOf(run, L"calling RunCorvaneInstaller."));
  EXPECT_EQ(starts[4], TimeOf(run, L"INSTALLATION RESULT (1)"));
  EXPECT_EQ(starts[5], TimeOf(run, L"CVINST_RES:(1) and VEXABLDN.EXE_RES:(568)."));
  // Events are ordered by phase, never returning to an earlier one.
  for (size_t i = 1; i < story.events.size(); ++i) {
    EXPECT_LE(static_cast<int>(story.events[i - 1].phase), static_cast<int>(story.events[i].phase));
  }
}

// Folder file contents and the reboot marker are reported only when the run is the last one. The
// same log built as an earlier run gives no "now holds" report.
TEST(RunStory, LastRunTakesTheResultFiles) {
  FolderFiles files;
  files.errorResult = {true, L"568"};
  files.installResult = {true, L"1"};
  files.rebootMarkerPresent = true;
  const RunStory story = BuildRunStory(RunFromFixture("demo_success.log"), files, true);
  const std::vector<std::wstring> reports = ReportTexts(story);
  EXPECT_TRUE(HasText(reports, L"vexabldn.ini [ERROR] RESULT now holds 568"));
  EXPECT_TRUE(HasText(reports, L"InstRes.LST is there"));
  const RunStory earlier = BuildRunStory(RunFromFixture("demo_success.log"), files, false);
  EXPECT_FALSE(HasText(ReportTexts(earlier), L"now holds"));
}

// One successful client agent job. A null resultFile means that job's story is not checked for a
// result-file report.
struct AgentRow {
  const char* fixture;
  int installId;
  const wchar_t* jobSwitch;
  const wchar_t* resultFile;
};

// Each job is told apart by its switch and install id. Each must still download and end with a
// signature check, like the product run.
TEST(RunStory, ClientAgentJobsThatSucceed) {
  const AgentRow rows[] = {
      {"service_pack_success.log", 1, L"-casp", L"SPResult.ini gets InstallResult 0"},
      {"server_service_pack_success.log", 2, L"-cassp", L"SPResult.ini gets InstallResult 0"},
      {"helper_pipe_busy.log", 3, L"-caupg", L"UPResult.ini gets InstallResult 0"},
      {"relay_upgrade_success.log", 4, L"-carpupg", nullptr},
  };
  for (const AgentRow& row : rows) {
    SCOPED_TRACE(row.fixture);
    const RunStory story = BuildRunStory(RunFromFixture(row.fixture), FolderFiles(), false);
    SCOPED_TRACE(Narrow(Dump(story)));
    EXPECT_FALSE(story.cause.known);
    EXPECT_EQ(story.installId, row.installId);
    EXPECT_EQ(story.jobSwitch, row.jobSwitch);
    EXPECT_TRUE(story.exitCodeKnown && story.exitCode == 1);
    EXPECT_FALSE(story.downloads.empty());
    EXPECT_TRUE(HasText(std::vector<std::wstring>{story.checks.back().detail}, L"signature"));
    if (row.resultFile != nullptr) {
      EXPECT_TRUE(HasText(ReportTexts(story), row.resultFile));
    }
  }
}

// The migration logs as the upgrade but for its first line.
TEST(RunStory, ClientAgentMigration) {
  // If the fixture no longer holds "UPGRADE CASE.", find returns npos and replace throws
  // std::out_of_range, failing the test.
  std::string text = story_test::ReadFixture("helper_pipe_busy.log");
  const std::string upgrade = "UPGRADE CASE.";
  text.replace(text.find(upgrade), upgrade.size(), "Migration CASE.");
  const RunStory story = BuildRunStory(RunFromText(text), FolderFiles(), false);
  // Only the first line differs, yet the job becomes id 7 with its own switch. The result file it
  // reports stays the upgrade's UPResult.ini.
  EXPECT_EQ(story.installId, 7);
  EXPECT_EQ(story.jobSwitch, L"-camgt");
  EXPECT_TRUE(HasText(ReportTexts(story), L"UPResult.ini gets InstallResult 0"));
}

TEST(RunStory, ServicePackThatFailsItsCheck) {
  const RunStory story =
      BuildRunStory(RunFromFixture("service_pack_md5_mismatch.log"), FolderFiles(), false);
  SCOPED_TRACE(Narrow(Dump(story)));
  // A service pack job that fails its last file check gets a known cause with code 607.
  EXPECT_EQ(story.installId, 1);
  EXPECT_TRUE(story.cause.known);
  EXPECT_EQ(story.cause.code, 607u);
  ASSERT_FALSE(story.checks.empty());
  EXPECT_FALSE(story.checks.back().passed);
}

// The log rotated in the middle of the run: its first lines are in a backup
// that is gone.
TEST(RunStory, RunCutByRotation) {
  RunLog run = RunFromFixture("demo_success.log");
  // Dropping the first 60 lines removes the start line. The flags and note stand for what the log
  // reader sets for a rotated log.
  run.lines.erase(run.lines.begin(), run.lines.begin() + 60);
  run.startSeen = false;
  run.cutByRotation = true;
  run.notes.push_back(L"The log begins in the middle of this run.");
  const RunStory story = BuildRunStory(run, FolderFiles(), false);
  SCOPED_TRACE(Narrow(Dump(story)));
  EXPECT_FALSE(story.complete);
  EXPECT_FALSE(story.cause.known);  // its end says it succeeded
  // With the start line gone, the story starts at the first kept line.
  EXPECT_EQ(story.startMs, run.lines.front().timeMs);
  // The run's own note leads the story's missing notes.
  EXPECT_EQ(story.missing.front(), L"The log begins in the middle of this run.");
  EXPECT_TRUE(story.exitCodeKnown && story.exitCode == 1);
}

TEST(RunStory, KilledRunSaysWhereItStopped) {
  RunLog run = RunFromFixture("killed_during_download.log");
  // As the last run, the story cannot tell killed from still running. Its cause names both and the
  // step it was in, and the exit code stays unknown.
  const RunStory lastRun = BuildRunStory(run, FolderFiles(), true);
  EXPECT_FALSE(lastRun.exitCodeKnown);
  EXPECT_FALSE(lastRun.complete);
  EXPECT_NE(lastRun.cause.text.find(L"or it is still running"), std::wstring::npos);
  EXPECT_NE(lastRun.cause.text.find(L"downloading vexasetup.exe"), std::wstring::npos);
  run.followedByAnotherRun = true;
  // The same log followed by another run is worded as stopped.
  const RunStory stopped = BuildRunStory(run, FolderFiles(), false);
  EXPECT_NE(stopped.cause.text.find(L"it was stopped (killed"), std::wstring::npos);
}

// An older version wrote neither the signature policy nor the gate's lines.
TEST(RunStory, OlderVersionWithoutTheSignatureLines) {
  // Dropping every line with "Signature" or "may run" must give exactly two notes, in order: the
  // policy first, then the setup file's check. The run still has no cause.
  RunLog run = RunFromFixture("demo_success.log");
  std::vector<LogLine> kept;
  for (const LogLine& line : run.lines) {
    if (line.message.find(L"Signature") == std::wstring::npos &&
        line.message.find(L"may run") == std::wstring::npos) {
      kept.push_back(line);
    }
  }
  run.lines = kept;
  const RunStory story = BuildRunStory(run, FolderFiles(), false);
  EXPECT_FALSE(story.cause.known);
  ASSERT_EQ(story.missing.size(), 2u);
  EXPECT_NE(story.missing[0].find(L"signature policy"), std::wstring::npos);
  EXPECT_NE(story.missing[1].find(L"signature check of the setup file"), std::wstring::npos);
}

// The log level left only the error lines.
TEST(RunStory, ErrorLinesOnly) {
  RunLog run = RunFromFixture("both_servers_refused.log");
  std::vector<LogLine> errors;
  for (const LogLine& line : run.lines) {
    // Level 1 is ERROR, as ParseEntry maps it.
    if (line.level == 1) errors.push_back(line);
  }
  run.lines = errors;
  run.startSeen = false;
  const RunStory story = BuildRunStory(run, FolderFiles(), false);
  SCOPED_TRACE(Narrow(Dump(story)));
  // The gap is told once as a whole, not once per absent line. The error lines alone still give a
  // known cause and exit code 0.
  ASSERT_EQ(story.missing.size(), 1u);
  EXPECT_NE(story.missing[0].find(L"only error lines"), std::wstring::npos);
  EXPECT_TRUE(story.exitCodeKnown && story.exitCode == 0);
  EXPECT_TRUE(story.cause.known);
  // An empty run yields no events even when built as the last run.
  EXPECT_EQ(BuildRunStory(RunLog(), FolderFiles(), true).events.size(), 0u);
}

// Every line that can carry a user name and password, the proxy's password
// or the old agent's uninstall authorization: none of them reaches the story.
TEST(RunStory, NoSecretInTheStory) {
  // Matches the entry shape HasPrefix wants: 19 characters of date and time, 8 of thread id, then
  // " vexabldn.exe " at column 27.
  const char* prefix = "13-12 17:52:33.513:00000134 vexabldn.exe  [INFO] ";
  // Each message carries a credential: inside a URL, as a proxy user and password, or as an
  // uninstall authorization argument.
  const char* lines[] = {
      "Starting VEXABLDN on (13-12-2026)\n [main.cpp wWinMain:25]",
      "Cmdline arg cnt => (3) [main.cpp wWinMain:26]",
      "COMMAND LINE:-(http://alice:Url-Secret-1@h1/b http://bob:Url-Secret-2@h2/b/) "
      "[command_line.cpp ParseCommandLine:60]",
      "calling DownloadCVBuild2. [build_fetch.cpp CorvaneInstaller:59]",
      "calling pfnCVDownloadFileEx(http://alice:Url-Secret-1@h1/b/vexadef.ini, "
      "C:\\p\\build\\vexadef.ini) WITHOUT proxy settings. [build_download_passes.cpp "
      "DownloadCVBuild:25]",
      "pfnCVDownloadFileEx failed - Error Code (102). [build_download_passes.cpp "
      "DownloadCVBuild:36]",
      "The Proxy Server Name is (carol:Proxy-Secret-3@proxy.example) and Proxy port no is (3128). "
      "[build_download_job.cpp DownloadCVBuild:155]",
      "calling pfnDownloadFileEx(http://alice:Url-Secret-1@h1/b/vexadef.ini, "
      "C:\\p\\build\\vexadef.ini). [build_download_passes.cpp DownloadCVBuild:54]",
      "CASE 4: Download with 1st URL WITH Proxy Settings. SUCCESSFUL. [build_download_passes.cpp "
      "DownloadCVBuild:59]",
      "Calling ExecFile() with path(C:\\agent\\aguninst.exe) param(/u Auth-Secret-4) "
      "[old_agent_uninstall.cpp StartWithAuthorization:71]",
      "PsShellExecFile(5) Failed. C:\\agent\\aguninst.exe : /u Auth-Secret-4 "
      "[old_agent_uninstall.cpp StartWithAuthorization:85]",
      "Running (C:\\p\\uninst.exe) with (/s Auth-Secret-4). [product_uninstaller.cpp "
      "RunUninstaller:144]",
      "PsShellExecFile Failed. Failed to exec cmd (aguninst.exe Auth-Secret-4), error : 5 "
      "[current_agent_stop.cpp StopCurrentAgent:30]",
      "Installation path:- (\"C:\\p\\build\\vexasetup.exe\" /url=http://alice:Url-Secret-1@h1/b). "
      "[installer_run.cpp RunCorvaneInstaller:77]",
      "AV Downloaded from http://alice:Url-Secret-1@h1/b/vexasetup.exe URL "
      "[install_driver.cpp CorvaneInstaller:397]",
      "SP Urls:(http://alice:Url-Secret-1@h1/sp) (http://bob:Url-Secret-2@h2/sp) [jobs.cpp "
      "SplitProductUrls:48]",
      "Exe path with command line: (\"C:\\p\\REBOOTUI.EXE\" Auth-Secret-4) [reboot_message.cpp "
      "ShowRebootMessage:147]",
      "ERROR CODE:-(525) [jobs.cpp RunProtectionProductJob:25]",
      "CorvaneInstaller failed. [jobs.cpp RunProtectionProductJob:32]",
  };
  // Each line gets the same prefix, so all lines share one timestamp and thread.
  std::string text;
  for (const char* line : lines) text += std::string(prefix) + line + "\n";
  // The test's own "\\n" inside a message stands for the break of the start line.
  size_t at = 0;
  while ((at = text.find("\\n", at)) != std::string::npos) text.replace(at, 2, "\n");
  // Built as the last run so nothing is left out for a run followed by another.
  const RunStory story = BuildRunStory(RunFromText(text), FolderFiles(), true);
  SCOPED_TRACE(Narrow(Dump(story)));
  // At least one download must be parsed so the check below does not pass on an empty story.
  ASSERT_FALSE(story.downloads.empty());
  // A URL keeps its scheme and host with the user and password part removed.
  EXPECT_TRUE(HasText(story.urls, L"http://h1/"));
  // Each marker text and each user name must be absent from every gathered text.
  for (const std::wstring& value : AllTexts(story)) {
    for (const wchar_t* secret : {L"Secret", L"alice", L"bob", L"carol"}) {
      EXPECT_EQ(value.find(secret), std::wstring::npos) << Narrow(value);
    }
  }
}

}  // namespace
