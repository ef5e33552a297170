#include "agent/service_pack/service_pack_job.h"

#include "agent/service_pack/service_pack_files.h"
#include "agent/service_pack/service_pack_log.h"
#include "agent/service_pack/service_pack_urls.h"
#include "run/report/error_codes.h"
#include "download/download_library.h"
#include "download/file_download.h"
#include "download/free_space_request.h"
#include "integrity/disk_space.h"
#include "integrity/file_consistency.h"
#include "integrity/package_manifest.h"
#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "process/launch/exec_file_agent.h"
#include "process/guard/guard_event.h"
#include "process/guard/guard_name.h"
#include "process/guard/single_instance.h"
#include "process/trust/held_file.h"
#include "process/trust/signature_gate.h"
#include "reboot/reboot_required.h"
#include "run/report/agent_data_items.h"
#include "run/report/client_blob_data.h"
#include "run/report/error_codes.h"

namespace {

const wchar_t kServicePackItem[] = L"svpack";

ServicePackStartFn g_start = agent_management::ExecFile;

bool Fail(DWORD code, DWORD* errorCode) {
  if (errorCode != nullptr) *errorCode = code;
  return false;
}

// Item 56: 1 once the manifest and executable in the program folder were
// verified. Any other value, or an item that cannot be read, counts as not
// downloaded.
bool IsServicePackDownloaded() {
  DWORD flag = 0;
  if (!GetClientBlobData(DB_ID_SP_VERSION_DOWNLOADED_FLAG, &flag, sizeof flag)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_WARN,
                L"GetClientBlobData failed for %d Error =%lu",
                static_cast<int>(DB_ID_SP_VERSION_DOWNLOADED_FLAG),
                static_cast<unsigned long>(::GetLastError()));
    return false;
  }
  return flag == kDownloadedFlagSet;
}

void StoreServicePackDownloaded(DWORD flag) {
  if (!SetClientBlobData(DB_ID_SP_VERSION_DOWNLOADED_FLAG, &flag, sizeof flag)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR,
                L"SetClientBlobData failed for %d Error =%lu",
                static_cast<int>(DB_ID_SP_VERSION_DOWNLOADED_FLAG),
                static_cast<unsigned long>(::GetLastError()));
  }
}

// Holds the executable and checks it under the hold: length, CRC-32 and MD5
// against the manifest, then its signature. On success it stays held until
// it has started; on failure nothing is held and errorCode holds the
// consistency check's code: 602 when the file cannot be held, 607 (the
// file's content is not the one expected) when the gate refuses it.
bool HoldAndCheckExecutable(const wchar_t* executablePath, const PackageFileInfo& info,
                            HeldFile* executable, DWORD* errorCode) {
  DWORD holdError = ERROR_SUCCESS;
  if (!executable->Open(executablePath, &holdError)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR,
                L"Service pack (%s) cannot be held - Error Code (%lu).", executablePath,
                static_cast<unsigned long>(holdError));
    return Fail(CONSISTENCY_ERROR_OPEN_FAILED, errorCode);
  }
  if (!CheckFileConsistency(executablePath, &info, errorCode)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"CheckFileConsistency failed.");
    executable->Release();
    return false;
  }
  if (!PassSignatureGate(*executable, ReadSignaturePolicy(), nullptr, nullptr)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"Signature check failed.");
    executable->Release();
    return Fail(CONSISTENCY_ERROR_MD5_MISMATCH, errorCode);
  }
  return true;
}

// The executable's place beside the manifest; a name that is no plain file
// name, or a path that does not fit, makes the manifest entry unusable.
bool LocateExecutable(const wchar_t* programFolder, const PackageFileInfo& info,
                      wchar_t* executablePath, DWORD* errorCode) {
  if (BuildServicePackPath(programFolder, info.fileName, executablePath)) return true;
  VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR,
              L"Service pack file name (%s) is not usable in (%s).", info.fileName, programFolder);
  return Fail(MANIFEST_ERROR_READ_FAILED, errorCode);
}

// Room for the executable and a copy of it on the program folder's drive.
bool HasRoomForExecutable(const wchar_t* executablePath, DWORD fileLength) {
  char driveRoot[MAX_PATH] = {};
  if (!GetDriveRootAnsi(executablePath, driveRoot, MAX_PATH)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"No drive root in (%s).",
                executablePath);
    return false;
  }
  return IsDiskFreeSpaceAvailable(driveRoot, RequiredFreeSpace(fileLength)) != FALSE;
}

// Steps of a first run: the manifest, then the executable it names, each
// from the first URL and then the second; the executable held, verified
// against the manifest and its signature checked. Whatever a failure leaves
// unusable is deleted again.
bool DownloadServicePack(ServicePackUrls* urls, const wchar_t* programFolder,
                         const wchar_t* manifestPath, PackageFileInfo* info,
                         wchar_t* executablePath, HeldFile* executable, DWORD* errorCode) {
  VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_INFO,
              L"Calling DownloadFile, Url1 (%s), Url2 (%s), FilePath (%s)", urls->first.c_str(),
              urls->second.c_str(), manifestPath);
  if (!DownloadFile(urls->first.c_str(), SecondUrlOrNull(*urls), manifestPath, errorCode)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"DownloadFile failed.");
    return false;
  }
  if (!GetServicePackName(manifestPath, kServicePackItem, info, errorCode)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"GetServicePackInfo failed.");
    DeleteServicePackFile(manifestPath);
    return false;
  }
  if (!LocateExecutable(programFolder, *info, executablePath, errorCode)) {
    DeleteServicePackFile(manifestPath);
    return false;
  }

  ReplaceFileName(urls, info->fileName);
  if (!HasRoomForExecutable(executablePath, info->fileLength)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"IsDiskFreeSpaceAvailable failed.");
    DeleteServicePackFile(manifestPath);
    return Fail(DOWNLOAD_NO_DISK_SPACE, errorCode);
  }
  if (!DownloadFile(urls->first.c_str(), SecondUrlOrNull(*urls), executablePath, errorCode)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"DownloadFile failed.");
    DeleteServicePackFile(manifestPath);
    return false;
  }
  if (!HoldAndCheckExecutable(executablePath, *info, executable, errorCode)) {
    DeleteServicePackFile(executablePath);
    DeleteServicePackFile(manifestPath);
    return false;
  }
  StoreServicePackDownloaded(kDownloadedFlagSet);
  return true;
}

// A later run: the entry of the earlier download's manifest and the
// executable's path beside it.
bool ReadDownloadedServicePack(const wchar_t* programFolder, const wchar_t* manifestPath,
                               PackageFileInfo* info, wchar_t* executablePath, DWORD* errorCode) {
  if (!GetServicePackName(manifestPath, kServicePackItem, info, errorCode)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"GetServicePackInfo failed.");
    return false;
  }
  return LocateExecutable(programFolder, *info, executablePath, errorCode);
}

// The executable of an earlier run, held and checked again as a first run
// checks it. One that fails (changed, replaced, gone or refused) is deleted
// with its manifest and item 56 cleared, so that it is downloaded again.
bool RecheckDownloadedServicePack(const wchar_t* manifestPath, const PackageFileInfo& info,
                                  const wchar_t* executablePath, HeldFile* executable) {
  DWORD checkCode = ERROR_SUCCESS;
  if (HoldAndCheckExecutable(executablePath, info, executable, &checkCode)) return true;
  VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR,
              L"Downloaded service pack (%s) failed its checks (%lu): downloading it again.",
              executablePath, static_cast<unsigned long>(checkCode));
  DeleteServicePackFile(executablePath);
  DeleteServicePackFile(manifestPath);
  StoreServicePackDownloaded(0);
  return false;
}

// Started hidden and not waited for. The path goes in as the program file,
// and in quotes as the command line, so that a blank in it can never make
// the system start a shorter name.
bool StartServicePack(const wchar_t* executablePath) {
  wchar_t commandLine[MAX_PATH] = {};
  if (!CopyWide(commandLine, MAX_PATH, L"\"") ||
      !AppendWide(commandLine, MAX_PATH, executablePath) ||
      !AppendWide(commandLine, MAX_PATH, L"\"")) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"Command line too long (%s).",
                executablePath);
    return false;
  }
  return g_start(executablePath, SW_HIDE, 0, 0, commandLine) != FALSE;
}

}  // namespace

ScopedServicePackStartForTest::ScopedServicePackStartForTest(ServicePackStartFn start)
    : ScopedOverride(g_start, start) {}

bool RunServicePackJob(const wchar_t* url1, const wchar_t* url2, const wchar_t* manifestName,
                       DWORD* errorCode) {
  // Declared first, so that it is written after the guard is gone.
  ScopedExitLog exitLog("InstallVEXASP", __FILE__, __LINE__);
  if (url1 == nullptr || url2 == nullptr || manifestName == nullptr) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"Invalid Parameters.");
    return Fail(CA_INVALID_PARAMETERS, errorCode);
  }
  ServicePackUrls urls = PrepareServicePackUrls(url1, url2);

  if (IsAlreadyRunning(GuardEventName())) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR,
                L"CV Installation is already in progress.");
    return Fail(CA_ALREADY_RUNNING, errorCode);
  }
  if (IsRebootRequired()) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR,
                L"Machine is not rebooted since last Inst / UnInst.");
    return Fail(CA_REBOOT_PENDING, errorCode);
  }
  ScopedGuardEvent guard;  // destroyed on every way out from here
  if (!guard.Create(GuardEventName())) {
    if (guard.heldByAnother()) {  // another installation created it first
      VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR,
                  L"CV Installation is already in progress.");
      return Fail(CA_ALREADY_RUNNING, errorCode);
    }
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"CreateEventEx failed.");
    return Fail(CA_GUARD_NOT_CREATED, errorCode);
  }

  wchar_t programFolder[MAX_PATH] = {};
  if (!GetModulePath(programFolder) || !AppendBackslash(programFolder, MAX_PATH)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"GetModulePath failed.");
    return Fail(CA_FOLDER_UNKNOWN, errorCode);
  }
  wchar_t manifestPath[MAX_PATH] = {};
  if (!BuildServicePackPath(programFolder, manifestName, manifestPath)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"Manifest path too long (%s).",
                programFolder);
    return Fail(CA_FOLDER_UNKNOWN, errorCode);
  }
  AppendFileName(&urls, manifestName);

  PackageFileInfo info = {};
  wchar_t executablePath[MAX_PATH] = {};
  HeldFile executable;  // held from its checks until it has started
  bool ready = false;
  if (IsServicePackDownloaded()) {
    if (!ReadDownloadedServicePack(programFolder, manifestPath, &info, executablePath, errorCode)) {
      return false;
    }
    ready = RecheckDownloadedServicePack(manifestPath, info, executablePath, &executable);
  }
  if (!ready && !DownloadServicePack(&urls, programFolder, manifestPath, &info, executablePath,
                                     &executable, errorCode)) {
    return false;
  }

  if (!StartServicePack(executablePath)) {
    VEXA_LOG_AS(kServicePackLogFunction, LOG_LEVEL_ERROR, L"ExecFile failed.");
    return Fail(CA_NOT_STARTED, errorCode);
  }
  ReleaseDownloadWorkFolder(false);
  return true;
}
