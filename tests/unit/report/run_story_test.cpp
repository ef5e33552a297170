#include "report/run_story.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "story_fixture.h"

namespace {

using story_test::RunFromFixture;
using story_test::RunFromText;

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
  std::vector<std::wstring> texts = {story.jobSwitch, story.jobName, story.manifestFile,
                                     story.installer.commandLine, story.restartText,
                                     story.cause.text, story.cause.firstCheck};
  texts.insert(texts.end(), story.urls.begin(), story.urls.end());
  texts.insert(texts.end(), story.manifestNames.begin(), story.manifestNames.end());
  texts.insert(texts.end(), story.missing.begin(), story.missing.end());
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
  const char* fixture;
  bool failed;
  DWORD code;                         // the cause's code when failed
  std::vector<std::wstring> words;    // words the cause must hold
};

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
    RunLog run = RunFromFixture(row.fixture);
    ASSERT_FALSE(run.lines.empty());
    run.followedByAnotherRun = true;  // each row's run was followed by its rerun
    const RunStory story = BuildRunStory(run, FolderFiles(), false);
    SCOPED_TRACE(Narrow(Dump(story)));
    ASSERT_EQ(story.cause.known, row.failed);
    if (!row.failed) {
      EXPECT_TRUE(story.exitCodeKnown && story.exitCode == 1);
      continue;
    }
    EXPECT_EQ(story.cause.code, row.code);
    EXPECT_FALSE(story.cause.firstCheck.empty());
    for (const std::wstring& word : row.words) {
      EXPECT_NE(story.cause.text.find(word), std::wstring::npos) << Narrow(word);
    }
  }
}


}  // namespace
