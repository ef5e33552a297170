/*
 * Runs one download through a work file. A resume record may name bytes already kept and the
 * version they belong to, and the transfer continues from there. When the server refuses to
 * resume, the transfer restarts from zero. Only a complete download is moved onto the local path.
 * After a passing failure the work file and a new resume record stay for the next call, and after
 * any other failure they are deleted.
 */
#include "download.h"

#include <cwchar>

#include "platform/scoped_types.h"
#include "platform/wide_string.h"
#include "trace.h"
#include "wirenet.h"
#include "work_files.h"

namespace {

// True only when text is non-empty and its terminator lies within maxLength characters, so at most
// maxLength+1 units are read: with maxLength 3, "abc" fits and "abcd" does not.
bool FitsIn(const wchar_t* text, size_t maxLength) {
  if (text == nullptr || text[0] == L'\0') return false;
  for (size_t i = 0; i <= maxLength; ++i) {
    if (text[i] == L'\0') return true;
  }
  return false;
}

DWORD Transfer(const TransferRequest& request, const WorkFiles& files, TransferOutcome* outcome) {
  ULONGLONG kept = 0;
  wchar_t validator[kMaxValidator];
  ReadResumeRecord(files, &kept, validator);
  ScopedHandle file(::CreateFileW(files.data, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    TraceFailure(L"cannot open the work file", ::GetLastError());
    return WIRENET_LOCAL_WRITE_FAILED;
  }
  // Until the server answers, what is kept stays what is on disk.
  outcome->fileBytes = kept;
  CopyWide(outcome->validator, kMaxValidator, validator);
  DWORD status = TransferToFile(request, kept, validator, file.get(), outcome);
  // The second transfer starts at 0, and TransferToFile cuts the work file at its start offset, so
  // the kept bytes from the refused resume are dropped there.
  if (kept > 0 && outcome->resumeRefused) {
    TraceFailure(L"server cannot resume, fetching the whole file", ERROR_SUCCESS);
    *outcome = TransferOutcome();
    status = TransferToFile(request, 0, nullptr, file.get(), outcome);
  }
  return status;
}

}  // namespace

DWORD DownloadToLocalPath(const TransferRequest& request, const wchar_t* localPath) {
  if (!FitsIn(request.url, kWirenetMaxUrl) || !FitsIn(localPath, kWirenetMaxPath) ||
      (request.proxyServer != nullptr && !FitsIn(request.proxyServer, kWirenetMaxPath)) ||
      request.proxyPort > 65535) {
    TraceFailure(L"URL, local path or proxy missing or out of range", ERROR_INVALID_PARAMETER);
    return WIRENET_INVALID_ARGUMENT;
  }
  WorkFiles files;
  if (!BuildWorkFiles(request.url, localPath, &files)) {
    TraceFailure(L"work file path does not fit", ERROR_FILENAME_EXCED_RANGE);
    return WIRENET_INVALID_ARGUMENT;
  }

  TransferOutcome outcome;
  DWORD status = Transfer(request, files, &outcome);
  if (status == WIRENET_SUCCESS) {
    ::DeleteFileW(files.resume);
    if (!::MoveFileExW(
            files.data, localPath,
            MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
      TraceFailure(L"cannot move the download to the local path", ::GetLastError());
      DeleteWorkFiles(files);
      return WIRENET_LOCAL_WRITE_FAILED;
    }
    return WIRENET_SUCCESS;
  }
  // After a broken body or a passing network or server fault the bytes are kept
  // for the next call, when the server named the version they belong to.
  bool transient = status == WIRENET_TRANSFER_BROKEN || status == WIRENET_CONNECT_FAILED ||
                   status == WIRENET_SERVER_ERROR;
  // A record is written only when the name for the work file allows resuming, bytes were kept and
  // the server gave a validator; without one, the next call could not prove the bytes still match.
  if (transient && files.resumable && outcome.fileBytes > 0 && outcome.validator[0] != L'\0' &&
      WriteResumeRecord(files, outcome.validator)) {
    return status;
  }
  DeleteWorkFiles(files);
  return status;
}
