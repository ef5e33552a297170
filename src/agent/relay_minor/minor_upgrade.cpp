#include "agent/relay_minor/minor_upgrade.h"

#include <cwchar>
#include <string>

#include "platform/plain_file_name.h"
#include "agent/relay_minor/relay_minor_calls.h"
#include "run/report/error_codes.h"
#include "download/download_library.h"
#include "download/free_space_request.h"
#include "integrity/disk_space.h"
#include "integrity/file_consistency.h"
#include "integrity/package_manifest.h"
#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "process/trust/held_file.h"
#include "process/trust/signature_gate.h"
#include "reboot/reboot_required.h"
#include "run/log/log.h"

namespace {

const char kApplyLogFunction[] = "ApplyMinorUpgrade";
const wchar_t kManifestName[] = L"minupg.ini";
const wchar_t kPackItem[] = L"svpack";
// Longest server URL taken; a longer one is refused rather than cut.
constexpr size_t kMinorUrlMax = 511;

std::wstring FolderUrl(const wchar_t* url) {
  std::wstring copy(url);
  if (copy.empty() || copy.back() != L'/') copy += L'/';
  return copy;
}

// The URL up to and including its last "/", followed by name.
std::wstring SiblingUrl(const std::wstring& url, const wchar_t* name) {
  const size_t slash = url.rfind(L'/');
  return (slash == std::wstring::npos ? std::wstring() : url.substr(0, slash + 1)) + name;
}

void DeleteDownloaded(const wchar_t* path) {
  if (!::DeleteFileW(path) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    LOG_WARN(L"DeleteFile (%s) failed - Error Code (%lu).", path, ::GetLastError());
  }
}

bool Fail(DWORD* errorCode, DWORD code) {
  *errorCode = code;
  return false;
}

// The pack's path in the program folder, for a file name read from the
// manifest: a name with a path in it is refused, so that the server cannot
// make the program write, run or delete a file outside its folder.
bool ComposePackPath(const wchar_t* programFolder, const wchar_t* fileName, wchar_t* packPath) {
  if (!IsManifestProgramName(fileName)) {
    LOG_ERROR(L"Pack file name (%s) is not a plain program name.", fileName);
    return false;
  }
  if (!CopyWide(packPath, MAX_PATH, programFolder) || !AppendWide(packPath, MAX_PATH, fileName)) {
    LOG_ERROR(L"Pack path too long (%s, %s).", programFolder, fileName);
    return false;
  }
  return true;
}

bool HasFreeSpaceFor(const wchar_t* packPath, DWORD fileLength) {
  char driveRoot[MAX_PATH] = {};
  if (!GetDriveRootAnsi(packPath, driveRoot, sizeof(driveRoot))) {
    LOG_ERROR(L"No drive root in (%s).", packPath);
    return false;
  }
  return IsDiskFreeSpaceAvailable(driveRoot, RequiredFreeSpace(fileLength)) != FALSE;
}

// Holds the pack and checks it under the hold: length, CRC-32 and MD5
// against the manifest, then its signature. On success it stays held until
// it has run; on failure nothing is held and errorCode holds the consistency
// check's code: 602 when the pack cannot be held, 607 (its content is not
// the one expected) when the gate refuses it.
// Its lines are ApplyMinorUpgrade's.
bool HoldAndCheckPack(const wchar_t* packPath, const PackageFileInfo& pack, HeldFile* held,
                      DWORD* errorCode) {
  DWORD holdError = ERROR_SUCCESS;
  if (!held->Open(packPath, &holdError)) {
    VEXA_LOG_AS(kApplyLogFunction, LOG_LEVEL_ERROR, L"Pack (%s) cannot be held - Error Code (%lu).",
                packPath, holdError);
    return Fail(errorCode, CONSISTENCY_ERROR_OPEN_FAILED);
  }
  if (!CheckFileConsistency(packPath, &pack, errorCode)) {
    VEXA_LOG_AS(kApplyLogFunction, LOG_LEVEL_ERROR, L"CheckFileConsistency failed.");
    held->Release();
    return false;
  }
  if (!PassSignatureGate(*held, ReadSignaturePolicy(), nullptr, nullptr)) {
    VEXA_LOG_AS(kApplyLogFunction, LOG_LEVEL_ERROR, L"Signature check failed.");
    held->Release();
    return Fail(errorCode, CONSISTENCY_ERROR_MD5_MISMATCH);
  }
  return true;
}

// Runs the pack and waits for it: directly, or through the shell when it
// cannot be started directly. Its exit code is the pack's own affair.
bool RunPack(const wchar_t* packPath) {
  const RelayMinorCalls& calls = CurrentRelayMinorCalls();
  // Named as the program to run, quoted as its first argument: a blank in
  // the path can neither start another program nor split the name.
  wchar_t commandLine[MAX_PATH] = {};
  if (CopyWide(commandLine, MAX_PATH, L"\"") && AppendWide(commandLine, MAX_PATH, packPath) &&
      AppendWide(commandLine, MAX_PATH, L"\"") &&
      calls.execFile(packPath, SW_HIDE, 1, INFINITE, commandLine)) {
    return true;
  }
  LOG_ERROR(L"ExecFile failed.");
  DWORD exitCode = 0;
  ::SetLastError(ERROR_SUCCESS);
  if (calls.shellExecFile(packPath, nullptr, nullptr, 1, FALSE, nullptr, &exitCode)) {
    LOG_INFO(L"PsShellExecFile successful, exit code (%lu).", exitCode);
    return true;
  }
  LOG_ERROR(L"PsShellExecFile failed - Error Code (%lu).", ::GetLastError());
  return false;
}

}  // namespace

bool ApplyMinorUpgrade(const wchar_t* url1, const wchar_t* url2, DWORD* errorCode) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (errorCode == nullptr || url1 == nullptr || url2 == nullptr ||
      std::wcslen(url1) > kMinorUrlMax || std::wcslen(url2) > kMinorUrlMax) {
    LOG_ERROR(L"Invalid Parameters.");
    if (errorCode != nullptr) *errorCode = CA_INVALID_PARAMETERS;
    return false;
  }
  std::wstring firstUrl = FolderUrl(url1);
  std::wstring secondUrl = FolderUrl(url2);
  const bool oneUrl = _wcsicmp(firstUrl.c_str(), secondUrl.c_str()) == 0;
  if (oneUrl) secondUrl.clear();

  if (IsRebootRequired()) {
    LOG_ERROR(L"Machine is not rebooted since last Inst / UnInst.");
    return Fail(errorCode, CA_REBOOT_PENDING);
  }
  wchar_t programFolder[MAX_PATH] = {};
  wchar_t manifestPath[MAX_PATH] = {};
  if (!GetModulePath(programFolder) || !AppendBackslash(programFolder, MAX_PATH) ||
      !CopyWide(manifestPath, MAX_PATH, programFolder) ||
      !AppendWide(manifestPath, MAX_PATH, kManifestName)) {
    LOG_ERROR(L"GetModulePath failed.");
    return Fail(errorCode, CA_FOLDER_UNKNOWN);
  }
  firstUrl += kManifestName;
  if (!oneUrl) secondUrl += kManifestName;
  const wchar_t* second = oneUrl ? nullptr : secondUrl.c_str();

  const RelayMinorCalls& calls = CurrentRelayMinorCalls();
  LOG_INFO(L"downloading ini file, Url1 (%s), Url2 (%s), FilePath (%s)", firstUrl.c_str(),
           secondUrl.c_str(), manifestPath);
  if (!calls.downloadFile(firstUrl.c_str(), second, manifestPath, errorCode)) {
    LOG_ERROR(L"DownloadFile failed.");
    return false;
  }

  PackageFileInfo pack = {};
  wchar_t packPath[MAX_PATH] = {};
  bool readable = GetServicePackName(manifestPath, kPackItem, &pack, errorCode) != FALSE;
  if (readable && !ComposePackPath(programFolder, pack.fileName, packPath)) {
    *errorCode = MANIFEST_ERROR_READ_FAILED;
    readable = false;
  }
  if (!readable) {
    LOG_ERROR(L"GetServicePackInfo failed.");
    DeleteDownloaded(manifestPath);
    return false;
  }
  firstUrl = SiblingUrl(firstUrl, pack.fileName);
  if (!oneUrl) secondUrl = SiblingUrl(secondUrl, pack.fileName);
  second = oneUrl ? nullptr : secondUrl.c_str();

  if (!HasFreeSpaceFor(packPath, pack.fileLength)) {
    LOG_ERROR(L"IsDiskFreeSpaceAvailable failed.");
    DeleteDownloaded(manifestPath);
    return Fail(errorCode, DOWNLOAD_NO_DISK_SPACE);
  }
  if (!calls.downloadFile(firstUrl.c_str(), second, packPath, errorCode)) {
    LOG_ERROR(L"DownloadFile failed.");
    DeleteDownloaded(manifestPath);
    return false;
  }
  HeldFile held;  // from its checks until it has run
  if (!HoldAndCheckPack(packPath, pack, &held, errorCode)) {
    DeleteDownloaded(packPath);
    DeleteDownloaded(manifestPath);
    return false;
  }
  const bool ran = RunPack(packPath);
  held.Release();
  if (!ran) {
    DeleteDownloaded(packPath);
    DeleteDownloaded(manifestPath);
    return Fail(errorCode, CA_NOT_STARTED);
  }
  DeleteDownloaded(manifestPath);
  ReleaseDownloadWorkFolder(true);
  return true;
}
