// The rows come from the lists that also make the program's own codes, so
// that a code cannot be added, renumbered or renamed in one place only:
// error_codes.h (error codes, download statuses, installation results, the
// setup's failure exit codes), install_action_messages.h (the install-action
// list's messages) and status_detail_keys.h (the status record's codes).
#include "run/report/code_table.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "run/report/install_action_messages.h"
#include "run/report/status_detail_keys.h"
#include "run/report/error_codes.h"

namespace {

// What an install-action line says for the product name.
const char kProductPlaceholder[] = "%s";
const char kProductShown[] = "(product)";

#define VEXA_ERROR_ROW(name, value, meaning, firstCheck) \
  {CodeKind::ErrorCode, value, #name, meaning, firstCheck},
#define VEXA_DOWNLOAD_ROW(name, value, meaning, firstCheck) \
  {CodeKind::DownloadStatus, value, #name, meaning, firstCheck},
#define VEXA_RESULT_ROW(name, value, meaning, firstCheck) \
  {CodeKind::InstallResult, value, #name, meaning, firstCheck},
#define VEXA_STATUS_ROW(value, detailKey, name, meaning, firstCheck) \
  {CodeKind::StatusRecord, value, #name, meaning, firstCheck},

const CodeInfo kFixedRows[] = {
    {CodeKind::ErrorCode, 0, "SUCCESS",
     "The job succeeded (the protection product job reports 564, 565 or 568 instead when it ran "
     "the setup).",
     ""},
    VEXA_ERROR_CODES(VEXA_ERROR_ROW)                //
    VEXA_DOWNLOAD_STATUSES(VEXA_DOWNLOAD_ROW)       //
    VEXA_INSTALL_RESULTS(VEXA_RESULT_ROW)           //
    VEXA_SETUP_FAILURE_EXIT_CODES(VEXA_RESULT_ROW)  //
    VEXA_STATUS_DETAIL_KEYS(VEXA_STATUS_ROW)        //
};

#undef VEXA_ERROR_ROW
#undef VEXA_DOWNLOAD_ROW
#undef VEXA_RESULT_ROW
#undef VEXA_STATUS_ROW

// An install action: its message as the list shows it, and when it is written.
struct ActionRow {
  DWORD value;
  const char* name;
  const char* text;
  const char* written;
  const char* firstCheck;
};

#define VEXA_ACTION_ROW(number, stringId, name, text, meaning, firstCheck) \
  {number, #name, text, meaning, firstCheck},

const ActionRow kActionRows[] = {VEXA_INSTALL_ACTIONS(VEXA_ACTION_ROW)};

#undef VEXA_ACTION_ROW

// 'The line "Downloading (product) Build.": the download of the build started.'
std::string ActionMeaning(const ActionRow& action) {
  std::string text = action.text;
  const size_t placeholder = text.find(kProductPlaceholder);
  if (placeholder != std::string::npos) {
    text.replace(placeholder, sizeof kProductPlaceholder - 1, kProductShown);
  }
  return "The line \"" + text + "\": " + action.written;
}

// The whole table, made once: the fixed rows and the install actions, sorted
// by kind and value.
class Table {
 public:
  Table() {
    rows_.assign(std::begin(kFixedRows), std::end(kFixedRows));
    for (const ActionRow& action : kActionRows) {
      meanings_.push_back(ActionMeaning(action));  // a deque keeps its elements in place
      rows_.push_back({CodeKind::InstallAction, action.value, action.name, meanings_.back().c_str(),
                       action.firstCheck});
    }
    std::stable_sort(rows_.begin(), rows_.end(), [](const CodeInfo& a, const CodeInfo& b) {
      if (a.kind != b.kind) return static_cast<int>(a.kind) < static_cast<int>(b.kind);
      return a.value < b.value;
    });
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::vector<CodeInfo>& rows() const { return rows_; }

 private:
  std::deque<std::string> meanings_;
  std::vector<CodeInfo> rows_;
};

const Table& TheTable() {
  static const Table table;
  return table;
}

}  // namespace

const CodeInfo* FindCode(CodeKind kind, DWORD value) {
  for (const CodeInfo& code : TheTable().rows()) {
    if (code.kind == kind && code.value == value) return &code;
  }
  return nullptr;
}

const CodeInfo* AllCodes(size_t* count) {
  const std::vector<CodeInfo>& rows = TheTable().rows();
  *count = rows.size();
  return rows.data();
}

const char* CodeKindName(CodeKind kind) {
  switch (kind) {
    case CodeKind::ErrorCode:
      return "error code";
    case CodeKind::DownloadStatus:
      return "download status";
    case CodeKind::InstallResult:
      return "installation result";
    case CodeKind::InstallAction:
      return "install action";
    case CodeKind::StatusRecord:
      return "status record";
  }
  return "code";
}
