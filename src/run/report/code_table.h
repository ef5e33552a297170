// Every number the program writes or reads, named and explained once: the
// error codes (error_codes.h), the download library's statuses, the
// installer's results, the install actions and the status-record codes.
// The run report and docs/codes.md are both made from this table.
#pragma once

#include <windows.h>

#include <cstddef>

enum class CodeKind {
  ErrorCode,       // the job's error code: vexabldn.ini, SPResult.ini, UPResult.ini
  DownloadStatus,  // the network download library's status of a transfer
  InstallResult,   // what the product's setup reports (exit code or "ecd")
  InstallAction,   // an entry of InstAct.lst
  StatusRecord,    // the "ecd" of the status record INSTSTS.JSON this program writes
};

struct CodeInfo {
  CodeKind kind;
  DWORD value;
  const char* name;        // e.g. "BUILD_DOWNLOAD_FAILED"; ASCII
  const char* meaning;     // one sentence in plain words; ASCII
  const char* firstCheck;  // what to check first when a run ends with it; "" when nothing
};

// The entry of value in kind, or null when the table does not know it.
const CodeInfo* FindCode(CodeKind kind, DWORD value);

// The whole table, grouped by kind, each group in ascending value order.
const CodeInfo* AllCodes(size_t* count);

// "error code", "download status", ... (for headings and JSON).
const char* CodeKindName(CodeKind kind);
