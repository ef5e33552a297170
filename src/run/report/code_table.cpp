#include "run/report/code_table.h"

namespace {

const CodeInfo kCodes[] = {
    {CodeKind::ErrorCode, 525, "BUILD_DOWNLOAD_FAILED", "No case could fetch the manifest.", ""},
};

}  // namespace

const CodeInfo* FindCode(CodeKind kind, DWORD value) {
  for (const CodeInfo& code : kCodes) {
    if (code.kind == kind && code.value == value) return &code;
  }
  return nullptr;
}

const CodeInfo* AllCodes(size_t* count) {
  *count = sizeof(kCodes) / sizeof(kCodes[0]);
  return kCodes;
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
