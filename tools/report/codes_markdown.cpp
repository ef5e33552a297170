#include "report/codes_markdown.h"

#include "run/report/code_table.h"

namespace {

const CodeKind kKinds[] = {CodeKind::ErrorCode, CodeKind::DownloadStatus, CodeKind::InstallResult,
                           CodeKind::InstallAction, CodeKind::StatusRecord};

const char kIntro[] =
    "# Codes\n"
    "\n"
    "Every number the program writes or reads, named and explained, with what a support person\n"
    "checks first when a run ends with it. This file is generated from the code table\n"
    "(`src/run/report/error_codes.h` and `src/run/report/code_table.cpp`, with the install\n"
    "actions of `src/run/report/install_action_messages.h` and the status-record codes of\n"
    "`src/run/report/status_detail_keys.h`) by `vexareport --codes`:\n"
    "`scripts/update_codes_doc.sh` rewrites it. Do not edit it by hand.\n";

const char* Heading(CodeKind kind) {
  switch (kind) {
    case CodeKind::ErrorCode:
      return "Error codes";
    case CodeKind::DownloadStatus:
      return "Download statuses";
    case CodeKind::InstallResult:
      return "Installation results";
    case CodeKind::InstallAction:
      return "Install actions";
    case CodeKind::StatusRecord:
      return "Status-record codes";
  }
  return "Codes";
}

const char* Where(CodeKind kind) {
  switch (kind) {
    case CodeKind::ErrorCode:
      return "The job's error code: `ERROR`/`RESULT` of vexabldn.ini in the program\n"
             "folder (after a failed build download it may hold the last download status\n"
             "instead, see below), `InstallResult` of SPResult.ini and UPResult.ini, and the\n"
             "log's `ERROR CODE` line.\n";
    case CodeKind::DownloadStatus:
      return "The network download library's (wirenet.dll) status of one transfer, logged\n"
             "as `Error Code (...)` after each failed attempt; a failed manifest download\n"
             "moves on to the next URL or proxy case.\n";
    case CodeKind::InstallResult:
      return "What the product's setup reports: its exit code, or the `ecd` of the\n"
             "INSTSTS.JSON it leaves in the client agent folder; `INSTALL`/`RESULT` of\n"
             "vexabldn.ini keeps it. The exit codes 125 to 5001 end the run with error\n"
             "code 557.\n";
    case CodeKind::InstallAction:
      return "The lines of InstAct.lst in the client agent folder: a time stamp and the\n"
             "message (from vexres.dll in the computer's language; the English text is\n"
             "shown, \"(product)\" is the product's name). An action without a message\n"
             "(125, 5001) is the time stamp alone.\n";
    case CodeKind::StatusRecord:
      return "The `ecd` of the status record INSTSTS.JSON in the client agent root folder\n"
             "when this program wrote it (it has `app` 1 and a `dtl` detail key); a code not\n"
             "listed here gets no record, and the setup's own result stays in the file.\n";
  }
  return "";
}

// A table cell: "|" escaped, line ends as blanks.
std::string Cell(const char* text) {
  std::string cell;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '|') {
      cell += "\\|";
    } else if (*c == '\r' || *c == '\n') {
      cell += ' ';
    } else {
      cell += *c;
    }
  }
  return cell;
}

}  // namespace

std::string CodesMarkdown() {
  size_t count = 0;
  const CodeInfo* codes = AllCodes(&count);
  std::string text = kIntro;
  for (CodeKind kind : kKinds) {
    text += "\n## ";
    text += Heading(kind);
    text += "\n\n";
    text += Where(kind);
    text += "\n| code | name | meaning | first check |\n|---:|---|---|---|\n";
    for (size_t i = 0; i < count; ++i) {
      const CodeInfo& code = codes[i];
      if (code.kind != kind) continue;
      text += "| " + std::to_string(code.value) + " | `" + Cell(code.name) + "` | " +
              Cell(code.meaning) + " | " + Cell(code.firstCheck) + " |\n";
    }
  }
  return text;
}
