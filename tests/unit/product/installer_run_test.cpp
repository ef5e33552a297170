// Running the product's setup file (the suite's test double) and turning its
// exit code or its result file into the installation result.
#include "product/installer/installer_run.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "installer_run_fixture.h"

using namespace installer_test;
using namespace test_double;
using testing_support::Narrow;

namespace {

// Prefix of the line a run logs when it hands a result to TakeAction; the failure cases check that
// it is absent, which shows TakeAction was never reached.
const wchar_t kTakeActionSaw[] = L"INSTALLATION RESULT (";

std::wstring TakeActionLine(DWORD result) {
  // Example: TakeActionLine(2) gives L"INSTALLATION RESULT (2)", the line the read-result cases
  // expect.
  return kTakeActionSaw + std::to_wstring(result) + L")";
}

// The install-action line without its locale time stamp (MM/dd/yyyy[HH:mm:ss]).
std::wstring AfterStamp(const std::wstring& line) {
  std::wsmatch match;
  // The pattern is anchored at the line's start, so a stamp-like text later in the line is never
  // taken for the stamp.
  static const std::wregex stamp(L"^\\d\\d/\\d\\d/\\d{4}\\[\\d\\d:\\d\\d:\\d\\d\\]");
  if (!std::regex_search(line, match, stamp)) {
    // The failure is recorded, but the whole line is returned so the caller's comparison still
    // shows what was there.
    ADD_FAILURE() << "no time stamp: " << Narrow(line);
    return line;
  }
  // The suffix keeps the trailing "\r\n", which is why the expected action texts end with it.
  return match.suffix();
}

// Each exit code counts as a setup failure. The run gives 557, leaves the installation result
// untouched, and never reads the result file: it holds "2", yet no "ecd: " line appears. Codes 125
// and 5001 leave only a stamp as their action line, and only 5001 writes no status record.
TEST_F(InstallerRunTest, SetupFailureExitCodesEndWith557AndRecordTheirAction) {
  struct Case {
    DWORD exitCode;
    const wchar_t* action;  // after the time stamp
    bool statusRecord;
  };
  const Case cases[] = {
      {125, L"", true},
      {127, L"Unable to retrieve temp folder path.\r\n", true},
      {128, L"Unable to create temp folder with unique name.\r\n", true},
      {130, L"Unable to extract to temp folder / Insufficient disk space.\r\n", true},
      {131, L"Installation data file is corrupt.\r\n", true},
      {5001, L"", false},
  };
  SetResult(setup_, "2");  // must not be read
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exitCode);
    ::DeleteFileW(rootFolder_.File(L"INSTSTS.JSON").c_str());
    SetExitCode(setup_, c.exitCode);
    size_t mark = LogMark();
    RunOutcome outcome = Run();
    std::wstring log = LogSince(mark);
    EXPECT_EQ(0u, outcome.returned);
    EXPECT_EQ(557u, outcome.errorCode);
    EXPECT_EQ(kUntouched, outcome.installationResult);
    EXPECT_TRUE(Has(log, L"error code match found."));
    EXPECT_TRUE(Has(log, L"CheckErrorCode failed."));
    EXPECT_FALSE(Has(log, kTakeActionSaw));
    EXPECT_FALSE(Has(log, L"ecd: "));

    std::vector<std::wstring> actions =
        product_test::ReadActionRecords(agentFolder_.File(L"InstAct.lst"));
    // The last line of InstAct.lst is this run's action; an empty list would make actions.back()
    // undefined.
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(c.action, AfterStamp(actions.back()));
    std::string record = StatusRecord();
    if (c.statusRecord) {
      // The code must appear as the "ecd" member followed by a comma, e.g. "\"ecd\":130,", so 1300
      // would not match 130.
      EXPECT_NE(std::string::npos, record.find("\"ecd\":" + std::to_string(c.exitCode) + ","))
          << record;
    } else {
      EXPECT_EQ("", record);
    }
  }
}

// Only an object whose "ecd" is an integer within 32 unsigned bits reaches TakeAction. Every other
// form gives 555 and logs the case's own reader message and none of the others. The one exception
// is an object without "ecd", which logs no reader message at all.
TEST_F(InstallerRunTest, ResultFileFormsDecideBetweenTakeActionAnd555) {
  // kEcd writes {"ecd":text} through SetResult; kBytes writes the text's bytes as they are;
  // kNothing writes no file.
  enum Written { kEcd, kBytes, kNothing };
  struct Case {
    const char* name;
    Written written;
    std::string text;        // kEcd: {"ecd":text}; kBytes: the file's bytes
    const wchar_t* message;  // the reader's failure message; null: none
    bool read;               // "ecd" 2 read and handed on
  };
  // The zero-byte case builds its string with an explicit length of 10, so the NUL after the
  // closing brace is written too.
  const Case cases[] = {
      {"plain", kEcd, "2", nullptr, true},
      {"comments allowed", kBytes, "// setup result\n{ \"ecd\" : 2 /* unknown */ }\n", nullptr,
       true},
      {"exact length, no terminator", kBytes, "{\"ecd\":2}", nullptr, true},
      {"a zero byte after the document", kBytes, std::string("{\"ecd\":2}\0", 10), nullptr, true},
      {"empty object", kBytes, "{}", L"Json empty", false},
      {"empty array", kBytes, "[]", L"Json empty", false},
      {"array", kBytes, "[{\"ecd\":2}]", L"Json empty", false},
      {"bare number", kBytes, "2", L"Json empty", false},
      {"null", kBytes, "null", L"Json empty", false},
      {"no ecd", kBytes, "{\"code\":2}", nullptr, false},
      {"negative ecd", kEcd, "-1", L"Unexpected Error occured", false},
      {"text ecd", kEcd, "\"x\"", L"Unexpected Error occured", false},
      {"number as text", kEcd, "\"2\"", L"Unexpected Error occured", false},
      {"boolean ecd", kEcd, "true", L"Unexpected Error occured", false},
      {"null ecd", kEcd, "null", L"Unexpected Error occured", false},
      {"fraction", kEcd, "2.5", L"Unexpected Error occured", false},
      {"beyond 32 bits", kEcd, "4294967296", L"Unexpected Error occured", false},
      {"nested too deeply", kBytes, std::string(2000, '[') + std::string(2000, ']'),
       L"Unexpected Error occured", false},
      {"not JSON", kBytes, "ecd=2", L"Json parsing failed.", false},
      {"cut short", kBytes, "{\"ecd\":2", L"Json parsing failed.", false},
      {"zero bytes", kBytes, "", L"Failed to open Installation result file.", false},
      {"missing", kNothing, "", L"Failed to open Installation result file.", false},
  };
  // Every run checks all four messages, so a rejected file that logs the wrong reason, or an extra
  // one, fails.
  const wchar_t* readerMessages[] = {L"Json empty", L"Unexpected Error occured",
                                     L"Json parsing failed.",
                                     L"Failed to open Installation result file."};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's result, so the "missing" case really finds no file.
    ClearResult();
    if (c.written == kEcd) SetResult(setup_, c.text);
    if (c.written == kBytes) SetResultBytes(setup_, c.text);
    size_t mark = LogMark();
    RunOutcome outcome = Run();
    std::wstring log = LogSince(mark);
    EXPECT_EQ(0u, outcome.returned);
    if (c.read) {
      EXPECT_TRUE(Has(log, L"ecd: 2"));
      EXPECT_EQ(2u, outcome.installationResult);
      EXPECT_TRUE(Has(log, TakeActionLine(2)));
      // TakeAction does not know result 2, so a read result still ends in 563.
      EXPECT_EQ(563u, outcome.errorCode) << "an unknown result";
      continue;
    }
    EXPECT_EQ(555u, outcome.errorCode);
    EXPECT_EQ(kUntouched, outcome.installationResult);
    EXPECT_FALSE(Has(log, L"ecd: "));
    EXPECT_FALSE(Has(log, kTakeActionSaw));
    for (const wchar_t* message : readerMessages) {
      // For "no ecd", c.message is null, so all four messages must be absent.
      bool expected = c.message != nullptr && std::wstring(c.message) == message;
      EXPECT_EQ(expected, Has(log, message)) << Narrow(message);
    }
  }
}

// A file already present before the run is rejected with 555, even when it holds a valid-looking
// result such as 1 or a complete status record.
TEST_F(InstallerRunTest, AResultFileFromBeforeTheRunIsNotThisRunsResult) {
  const char* stale[] = {
      "{\"ecd\":1}",  // an earlier success
      "{\"app\":1,\"dt\":1765000000000,\"dtl\":\"avisdtl202\",\"ecd\":552,\"hr\":\"avishr1\"}\n",
  };
  for (const char* bytes : stale) {
    SCOPED_TRACE(bytes);
    ClearResult();
    // The file is written directly and SetResult is not called, so the setup double leaves it as
    // it is and it stays older than the run.
    ASSERT_TRUE(testing_support::WriteText(ResultFile(), bytes));
    size_t mark = LogMark();
    RunOutcome outcome = Run();
    std::wstring log = LogSince(mark);
    EXPECT_EQ(0u, outcome.returned);
    EXPECT_EQ(555u, outcome.errorCode);
    EXPECT_EQ(kUntouched, outcome.installationResult);
    EXPECT_TRUE(Has(log, L"Installation result file was not written by this installer."));
    EXPECT_FALSE(Has(log, L"ecd: "));
    EXPECT_FALSE(Has(log, kTakeActionSaw));
  }
}

TEST_F(InstallerRunTest, AResultFileRewrittenByTheInstallerIsRead) {
  // Same size as the new result: only its time tells them apart.
  ASSERT_TRUE(testing_support::WriteText(ResultFile(), "{\"ecd\":7}"));
  // During the run the setup double rewrites the same file with result 2, and that later write is
  // what gets read.
  SetResult(setup_, "2");
  size_t mark = LogMark();
  RunOutcome outcome = Run();
  std::wstring log = LogSince(mark);
  EXPECT_TRUE(Has(log, L"ecd: 2"));
  EXPECT_EQ(2u, outcome.installationResult);
  EXPECT_TRUE(Has(log, TakeActionLine(2)));
  EXPECT_FALSE(Has(log, L"not written by this installer"));
}

TEST_F(InstallerRunTest, TheSetupFileGetsItsQuotedPathAndTheArgumentsInOneLine) {
  SetResult(setup_, "2");
  // The setup file's path is quoted and followed by a single space, so a path with spaces stays
  // one argument.
  const std::wstring quoted = L"\"" + setup_ + L"\" ";
  const std::wstring arguments = L"/s /v\"INSTALLDIR=C:\\Program Files\\Vexa\"";
  size_t mark = LogMark();
  Run(arguments);
  std::vector<Record> records = ReadRecords(setup_);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(Narrow(quoted + arguments), records[0]["commandline"]);
  EXPECT_TRUE(Has(LogSince(mark), L"Installation path:- (" + quoted + arguments + L")."));

  // 511 characters fit the 512-character line; one more is refused, not cut.
  const std::wstring fits(511 - quoted.size(), L'a');
  // fits holds 511 - quoted.size() characters; for example, a 40-character quoted prefix leaves
  // 471 'a's, 511 characters in all.
  RunOutcome outcome = Run(fits);
  records = ReadRecords(setup_);
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(Narrow(quoted + fits), records[1]["commandline"]);
  // The setup double still reports result 2, so a run that was started ends in 563.
  EXPECT_EQ(563u, outcome.errorCode);

  // At 512 characters the run is refused with 550 before the setup file starts, so the record
  // count stays at 2.
  outcome = Run(fits + L"a");
  EXPECT_EQ(0u, outcome.returned);
  EXPECT_EQ(550u, outcome.errorCode);
  EXPECT_EQ(2u, ReadRecords(setup_).size()) << "not started";
}

TEST_F(InstallerRunTest, MissingOrOversizedParametersAre550AndStartNothing) {
  // 512 characters: the case name marks this as a URL with no room for its end.
  const std::wstring longUrl(512, L'u');
  DWORD result = kUntouched;
  struct Case {
    const char* name;
    const wchar_t* setup;
    const wchar_t* arguments;
    const wchar_t* url1;
    const wchar_t* url2;
    DWORD* result;
  };
  // Each case leaves exactly one parameter unusable; the others stay valid, so "Invalid
  // Parameters." can only come from that one.
  const Case cases[] = {
      {"no setup file", nullptr, L"/s", kUrl1, kUrl2, &result},
      {"no arguments", setup_.c_str(), nullptr, kUrl1, kUrl2, &result},
      {"no first URL", setup_.c_str(), L"/s", nullptr, kUrl2, &result},
      {"no second URL", setup_.c_str(), L"/s", kUrl1, nullptr, &result},
      {"no result out-parameter", setup_.c_str(), L"/s", kUrl1, kUrl2, nullptr},
      {"URL without room for its end", setup_.c_str(), L"/s", longUrl.c_str(), kUrl2, &result},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD code = kUntouched;
    size_t mark = LogMark();
    EXPECT_EQ(0u, RunCorvaneInstaller(c.setup, c.arguments, c.url1, c.url2, 1, c.result, 1, &code));
    EXPECT_EQ(550u, code);
    EXPECT_TRUE(Has(LogSince(mark), L"Invalid Parameters."));
  }
  // Even without an error-code pointer the call returns 0, and the result out-parameter is not
  // written.
  EXPECT_EQ(0u, RunCorvaneInstaller(nullptr, L"/s", kUrl1, kUrl2, 1, &result, 1, nullptr))
      << "no error code pointer";
  EXPECT_EQ(kUntouched, result);
  // None of the refused calls started the setup file.
  EXPECT_TRUE(ReadRecords(setup_).empty());
  EXPECT_EQ("", StatusRecord()) << "550 has no status record";
}

TEST_F(InstallerRunTest, ASetupFileThatNeitherLauncherStartsIs552) {
  const std::wstring missing = setupFolder_.File(L"missing.exe");
  DWORD result = kUntouched;
  DWORD code = kUntouched;
  size_t mark = LogMark();
  // The setup path points at a file that does not exist, so both launchers fail.
  EXPECT_EQ(0u, RunCorvaneInstaller(missing.c_str(), L"/s", kUrl1, kUrl2, 1, &result, 1, &code));
  std::wstring log = LogSince(mark);
  EXPECT_EQ(552u, code);
  EXPECT_EQ(kUntouched, result);
  // Error 2 is ERROR_FILE_NOT_FOUND from CreateProcess, after which the run falls back to
  // PsShellExecFile.
  EXPECT_TRUE(Has(log, L"CreateProces failed - Error Code (2) so calling PsShellExec"));
  EXPECT_TRUE(Has(log, L"PsShellExecFile failed for AV installtion, Critical : "));
  // No wait is logged, because no process was ever started.
  EXPECT_FALSE(Has(log, L"calling WaitForSingleObject."));
  // Unlike 550, a 552 failure writes a status record with "ecd" 552.
  EXPECT_NE(std::string::npos, StatusRecord().find("\"ecd\":552,"));
}

}  // namespace
