/*
 * Tests the report code table, which `FindCode` searches by kind and value and `AllCodes` hands
 * over whole as an array and count. Fixed code values must keep their names, and a value is found
 * only under its own kind. The whole table must be sorted by kind, then by value, with each name
 * used once per kind. Every entry needs a plain-ASCII name, a one-sentence meaning and a first
 * check that is empty only for the listed success and progress codes. A status-record code that
 * also exists as an error code or installation result must carry that entry's name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "run/report/code_table.h"

namespace {

// One expected entry: the name `FindCode` must return for this kind and value.
struct KnownCode {
  CodeKind kind;
  DWORD value;
  const char* name;
};

// The values the client agent and the support people know: they never change.
const KnownCode kKnownCodes[] = {
    {CodeKind::ErrorCode, 0, "SUCCESS"},
    {CodeKind::ErrorCode, 500, "DRIVER_INVALID_PARAMETERS"},
    {CodeKind::ErrorCode, 525, "BUILD_DOWNLOAD_FAILED"},
    {CodeKind::ErrorCode, 568, "TAKEACTION_INSTALLED"},
    {CodeKind::ErrorCode, 607, "CONSISTENCY_ERROR_MD5_MISMATCH"},
    {CodeKind::ErrorCode, 704, "TAKEACTION_SETUP_CORRUPT"},
    {CodeKind::ErrorCode, 800, "DOWNLOAD_WORK_FOLDER_FAILED"},
    {CodeKind::DownloadStatus, 101, "DOWNLOAD_STATUS_SUCCESS"},
    {CodeKind::DownloadStatus, 102, "DOWNLOAD_STATUS_CONNECT_FAILED"},
    {CodeKind::DownloadStatus, 111, "DOWNLOAD_STATUS_SECURE_CHANNEL_FAILED"},
    {CodeKind::InstallResult, 1, "INSTALL_RESULT_INSTALLED"},
    {CodeKind::InstallResult, 138, "INSTALL_RESULT_SELF_PROTECTION_REBOOT"},
    {CodeKind::InstallResult, 5001, "SETUP_EXIT_5001"},
    {CodeKind::InstallAction, 12, "DOWNLOAD_FAILED"},
    {CodeKind::InstallAction, 24, "NO_DISK_SPACE"},
    {CodeKind::InstallAction, 131, "INSTALLATION_DATA_CORRUPT"},
    {CodeKind::StatusRecord, 24, "NO_DISK_SPACE"},
    {CodeKind::StatusRecord, 502, "DRIVER_REBOOT_PENDING"},
    {CodeKind::StatusRecord, 558, "INSTALLER_CODE_558"},
};

// Codes that end a run well or only report progress: the only ones without a
// first check.
const std::set<std::pair<CodeKind, DWORD>> kWithoutFirstCheck = {
    {CodeKind::ErrorCode, 0},        {CodeKind::ErrorCode, 564},    {CodeKind::ErrorCode, 568},
    {CodeKind::DownloadStatus, 101}, {CodeKind::InstallResult, 1},  {CodeKind::InstallAction, 10},
    {CodeKind::InstallAction, 11},   {CodeKind::InstallAction, 14}, {CodeKind::InstallAction, 16},
    {CodeKind::InstallAction, 18},   {CodeKind::InstallAction, 19}, {CodeKind::InstallAction, 21},
    {CodeKind::InstallAction, 33},
};

// `AllCodes` returns the array and fills `count` through the pointer; copying into a vector lets
// the tests index entries and compare each with its neighbour.
std::vector<CodeInfo> Table() {
  size_t count = 0;
  const CodeInfo* codes = AllCodes(&count);
  return std::vector<CodeInfo>(codes, codes + count);
}

// A byte above 0x7E fails whether `char` is signed (it reads negative, below 0x20) or unsigned
// (above 0x7E).
bool IsPlainAscii(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < 0x20 || *c > 0x7E) return false;
  }
  return true;
}

// `ASSERT_NE` ends the test at the first missing code, so the codes after it go unchecked.
TEST(CodeTable, NamesTheCodesTheAgentKnows) {
  for (const KnownCode& known : kKnownCodes) {
    const CodeInfo* code = FindCode(known.kind, known.value);
    ASSERT_NE(code, nullptr) << CodeKindName(known.kind) << " " << known.value;
    EXPECT_STREQ(code->name, known.name) << CodeKindName(known.kind) << " " << known.value;
  }
}

// 102 is a download status, yet it is not found as an error code: the lookup must match kind and
// value together.
TEST(CodeTable, KnowsNoCodeOfAnotherKindOrNeverUsed) {
  EXPECT_EQ(FindCode(CodeKind::ErrorCode, 506), nullptr);
  EXPECT_EQ(FindCode(CodeKind::ErrorCode, 102), nullptr);  // a download status
  EXPECT_EQ(FindCode(CodeKind::InstallAction, 25), nullptr);
  EXPECT_EQ(FindCode(CodeKind::StatusRecord, 501), nullptr);  // 501 writes no record
}

// The name set is keyed by kind, so one name may appear in two kinds, as `NO_DISK_SPACE` does for
// install action 24 and status record 24.
TEST(CodeTable, HoldsEachCodeOnceSortedWithNamesUniqueInTheirKind) {
  const std::vector<CodeInfo> codes = Table();
  std::set<std::pair<CodeKind, std::string>> names;
  for (size_t i = 0; i < codes.size(); ++i) {
    const CodeInfo& code = codes[i];
    EXPECT_TRUE(names.insert({code.kind, code.name}).second)
        << CodeKindName(code.kind) << " name " << code.name << " twice";
    // The first entry has no previous entry to compare with.
    if (i == 0) continue;
    const CodeInfo& previous = codes[i - 1];
    // Sorted by kind, then strictly by value: a value twice in a kind fails here.
    const bool inOrder = static_cast<int>(previous.kind) < static_cast<int>(code.kind) ||
                         (previous.kind == code.kind && previous.value < code.value);
    EXPECT_TRUE(inOrder) << CodeKindName(code.kind) << " " << code.value << " after "
                         << CodeKindName(previous.kind) << " " << previous.value;
  }
}

TEST(CodeTable, ExplainsEveryCodeInOnePlainSentence) {
  for (const CodeInfo& code : Table()) {
    SCOPED_TRACE(std::string(CodeKindName(code.kind)) + " " + std::to_string(code.value));
    EXPECT_TRUE(IsPlainAscii(code.name) && IsPlainAscii(code.meaning) &&
                IsPlainAscii(code.firstCheck));
    // Names use only capitals, digits and underscores, such as `SETUP_EXIT_5001`.
    for (const char* c = code.name; *c != '\0'; ++c) {
      EXPECT_TRUE((*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_') << code.name;
    }
    const size_t length = std::strlen(code.meaning);
    // An empty meaning stops the test here, before `meaning[length - 1]` is read.
    ASSERT_GT(length, 0u);
    EXPECT_EQ(code.meaning[length - 1], '.') << code.meaning;
    EXPECT_EQ(std::strstr(code.meaning, "%s"), nullptr) << code.meaning;
    // The first check must be non-empty exactly when the pair is not listed: install action 10
    // must have none, while install action 12 must have one.
    const bool firstCheckExpected = kWithoutFirstCheck.count({code.kind, code.value}) == 0;
    EXPECT_EQ(code.firstCheck[0] != '\0', firstCheckExpected) << code.firstCheck;
  }
}

TEST(CodeTable, ShowsTheInstallActionsMessageWithThePlaceOfTheProductName) {
  const CodeInfo* downloading = FindCode(CodeKind::InstallAction, 10);
  ASSERT_NE(downloading, nullptr);
  EXPECT_STREQ(downloading->meaning,
               "The line \"Downloading (product) Build.\": the download of the build started.");
}

// A status-record code that is also an error code or an installation result
// carries the same name.
TEST(CodeTable, NamesAStatusRecordCodeAsItsErrorCodeOrResult) {
  for (const CodeInfo& code : Table()) {
    if (code.kind != CodeKind::StatusRecord) continue;
    // Only these two kinds are compared, so status record 24 is not checked against install action
    // 24.
    for (CodeKind other : {CodeKind::ErrorCode, CodeKind::InstallResult}) {
      const CodeInfo* same = FindCode(other, code.value);
      if (same != nullptr) {
        EXPECT_STREQ(code.name, same->name) << code.value;
      }
    }
  }
}

}  // namespace
