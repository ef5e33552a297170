#include "agent/upgrade/agent_download_install.h"

#include <memory>
#include <string>
#include <utility>

#include "agent/upgrade/agent_package_cleanup.h"
#include "agent/upgrade/agent_package_table.h"
#include "agent/upgrade/agent_setup_launch.h"
#include "agent/upgrade/agent_tenant_handover.h"
#include "agent/consent/agent_upgrade_consent.h"
#include "platform/plain_file_name.h"
#include "download/download_library.h"
#include "download/file_download.h"
#include "download/free_space_request.h"
#include "integrity/disk_space.h"
#include "integrity/file_consistency.h"
#include "integrity/package_manifest.h"
#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "process/guard/guard_event.h"
#include "process/guard/guard_name.h"
#include "process/guard/single_instance.h"
#include "process/trust/held_file.h"
#include "process/trust/signature_gate.h"
#include "reboot/reboot_required.h"
#include "run/report/agent_data_items.h"
#include "run/report/client_blob_data.h"
#include "run/log/log.h"
#include "vexamisc.h"
#include "run/report/install_ids.h"

namespace {

// The steps below log under the function they belong to.
const char kLogFunction[] = "DownloadAndInstallCA";

constexpr DWORD kAgentFolderSize = 512;
constexpr DWORD kReadWholeRecord = 0xFFFFFFFF;
const wchar_t kUpgradeSection[] = L"DATA_FOR_UPGRADE";
const wchar_t kManifestName[] = L"vexadef.ini";

// The guard that a refused consent leaves held. It is never destroyed by the
// program: the system closes it when the process ends.
ScopedGuardEvent* g_keptGuard = nullptr;

void KeepGuardUntilExit(std::unique_ptr<ScopedGuardEvent> guard) {
  delete g_keptGuard;  // only a test runs a second job in one process
  g_keptGuard = guard.release();
}

struct UpgradeSettings {
  ClientUpgradeRecord record = {};
  bool autoReboot = false;
  wchar_t productFolder[kAgentFolderSize] = {};
  bool productFolderKnown = false;
};

void ReadUpgradeSettings(UpgradeSettings* settings) {
  if (!GetClientAgentGlobalInfoFromINI(0, kUpgradeSection, kReadWholeRecord, &settings->record)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_WARN, L"GetClientAgentGlobalInfoFromINI failed (%lu).",
                ::GetLastError());
    settings->record = ClientUpgradeRecord{};
  }
  settings->autoReboot = IsAutoRebootUpgrade(settings->record);
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO,
              settings->autoReboot ? L"Auto Reboot is True." : L"Auto Reboot is False.");
  settings->productFolderKnown =
      GetNorvaleAllUsersProfilePath(settings->productFolder, kAgentFolderSize) &&
      AppendBackslash(settings->productFolder, kAgentFolderSize);
  if (!settings->productFolderKnown) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"GetNorvaleAllUsersProfilePath Failed.");
    settings->productFolder[0] = L'\0';
  }
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"Auto Reboot:AV download path %s",
              settings->productFolder);
}

// The two server URLs; an empty second one means there is none.
struct ServerUrls {
  std::wstring first;
  std::wstring second;
  const wchar_t* Second() const { return second.empty() ? nullptr : second.c_str(); }
};

std::wstring WithTrailingSlash(const wchar_t* url) {
  std::wstring text(url);
  if (text.empty() || text.back() != L'/') text += L'/';
  return text;
}

ServerUrls CopyUrls(const wchar_t* url1, const wchar_t* url2) {
  ServerUrls urls = {WithTrailingSlash(url1), WithTrailingSlash(url2)};
  if (_wcsicmp(urls.first.c_str(), urls.second.c_str()) == 0) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"both URLS are same.");
    urls.second.clear();
  }
  return urls;
}

// url with everything after its last "/" replaced by fileName.
void PointAt(std::wstring* url, const wchar_t* fileName) {
  if (url->empty()) return;
  const size_t slash = url->rfind(L'/');
  url->erase(slash == std::wstring::npos ? 0 : slash + 1);
  *url += fileName;
}

// What the package steps share.
struct PackageJob {
  int installId;
  const UpgradeSettings* settings;
  const wchar_t* programFolder;
  const wchar_t* downloadFolder;
  std::wstring manifestPath;
  ServerUrls urls;
  AgentPackageTable table;
  DWORD* errorCode;
  HeldFile setup;  // the agent setup, from its checks until it has started
};

DWORD DownloadedFlagItem(int installId) {
  return installId == INSTALL_ID_AGENT_MIGRATION ? DB_ID_UP_MIGRATION_VERSION_DOWNLOADED_FLAG
                                                 : DB_ID_UP_VERSION_DOWNLOADED_FLAG;
}

void StoreDownloadedFlag(int installId, DWORD flag) {
  if (!SetClientBlobData(DownloadedFlagItem(installId), &flag, sizeof flag)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"SetClientBlobData failed.");
  }
}

bool IsDownloadedFlagSet(int installId) {
  DWORD flag = 0;
  if (!GetClientBlobData(DownloadedFlagItem(installId), &flag, sizeof flag)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"GetClientBlobData failed for (UP Download Flag)");
    return false;
  }
  return flag == kDownloadedFlagSet;
}

// The package's information from the manifest. A file name that would lead
// out of the folder it is stored in counts as a missing entry.
bool ReadPackageInfo(const std::wstring& manifestPath, AgentPackage* package, DWORD* errorCode) {
  if (!GetServicePackInfoEx(manifestPath.c_str(), package->section, &package->info, errorCode)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"GetServicePackInfoEx failed for section (%S)",
                package->sectionText);
    return false;
  }
  if (!IsPlainFileName(package->info.fileName)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"Not a plain file name (%s).",
                package->info.fileName);
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"GetServicePackInfoEx failed for section (%S)",
                package->sectionText);
    *errorCode = MANIFEST_ERROR_READ_FAILED;
    return false;
  }
  return true;
}

// Holds the agent setup at path and checks it under the hold: length and MD5
// against the manifest, then its signature. On success it stays held until
// it has started; on failure nothing is held and errorCode holds the
// consistency check's code: 602 when the file cannot be held, 607 (its
// content is not the one expected) when the gate refuses it.
bool HoldAndCheckSetup(const std::wstring& path, const PackageFileInfo& info, HeldFile* setup,
                       DWORD* errorCode) {
  DWORD holdError = ERROR_SUCCESS;
  if (!setup->Open(path.c_str(), &holdError)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"Setup (%s) cannot be held - Error Code (%lu).",
                path.c_str(), holdError);
    *errorCode = CONSISTENCY_ERROR_OPEN_FAILED;
    return false;
  }
  if (!VerifyCheckFileConsistency(path.c_str(), &info, errorCode)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"CheckFileConsistency failed.");
    setup->Release();
    return false;
  }
  if (!PassSignatureGate(*setup, ReadSignaturePolicy(), nullptr, nullptr)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"Signature check failed.");
    setup->Release();
    *errorCode = CONSISTENCY_ERROR_MD5_MISMATCH;
    return false;
  }
  return true;
}

enum class LocalPackages { kReady, kFailed, kDownloadAgain };

// Downloaded flag set: the packages of the local manifest, nothing fetched.
// The agent setup is held and checked again as a first run checks it; one
// that fails (changed, replaced, gone or refused) is deleted with the other
// downloaded package and the manifest, and the flag cleared, so that the
// packages are downloaded again. The tenant configuration is no download:
// it is taken from the installed agent again, so that a copy an earlier run
// left in the download folder (with settings since changed, or one that
// could not be prepared) never stands for the agent's own.
LocalPackages ReadLocalPackages(PackageJob* job) {
  for (AgentPackage& package : job->table.packages) {
    if (!ReadPackageInfo(job->manifestPath, &package, job->errorCode)) {
      return LocalPackages::kFailed;
    }
  }
  const PackageFileInfo& setup = job->table.packages[AGENT_PACKAGE_SETUP].info;
  DWORD checkCode = ERROR_SUCCESS;
  if (!HoldAndCheckSetup(std::wstring(job->downloadFolder) + setup.fileName, setup, &job->setup,
                         &checkCode)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                L"Downloaded setup (%s) failed its checks (%lu): downloading again.",
                setup.fileName, checkCode);
    // The tenant configuration stays: a migration's copy is the agent's.
    CleanUpAgentPackages(job->downloadFolder, job->table, AGENT_PACKAGE_PRODUCT,
                         job->manifestPath.c_str());
    StoreDownloadedFlag(job->installId, 0);
    job->table = AgentPackageTable();
    return LocalPackages::kDownloadAgain;
  }
  CopyInstalledTenantConfig(job->installId, job->programFolder, job->downloadFolder);
  return LocalPackages::kReady;
}

enum class FolderChoice { kFetch, kSkip, kFail };

// The protection product package goes to the product's download folder with
// a copy of the manifest beside it, or nowhere. An upgrade that restarts the
// computer by itself needs it there: without that folder the upgrade fails
// for want of room for it (522) rather than restart into an upgrade without
// the product.
FolderChoice ChooseFolder(const PackageJob& job, const wchar_t* fileName, std::wstring* folder) {
  const UpgradeSettings& settings = *job.settings;
  const PackageDestination destination =
      ChoosePackageDestination(fileName, settings.autoReboot, settings.productFolderKnown);
  if (destination == PackageDestination::kAgentDownloadFolder) {
    *folder = job.downloadFolder;
    return FolderChoice::kFetch;
  }
  if (destination == PackageDestination::kSkip) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"Auto Reboot:Not Found so lets not download AV");
    return FolderChoice::kSkip;
  }
  if (destination == PackageDestination::kProductFolderUnknown) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                L"Auto Reboot:AV download path unknown, no room for the AV package.");
    *job.errorCode = DOWNLOAD_NO_DISK_SPACE;
    return FolderChoice::kFail;
  }
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"Auto Reboot:Found For AV");
  *folder = settings.productFolder;
  const std::wstring manifestCopy = *folder + kManifestName;
  if (!::CopyFileW(job.manifestPath.c_str(), manifestCopy.c_str(), FALSE)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"ini file copy failed with error code:%d",
                static_cast<int>(::GetLastError()));
  }
  return FolderChoice::kFetch;
}

bool CheckFreeSpace(const std::wstring& path, DWORD fileLength, DWORD* errorCode) {
  char driveRoot[MAX_PATH] = {};
  const bool haveRoot = GetDriveRootAnsi(path.c_str(), driveRoot, MAX_PATH);
  if (!haveRoot) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"No drive root in (%s).", path.c_str());
  }
  if (!haveRoot || !IsDiskFreeSpaceAvailable(driveRoot, RequiredFreeSpace(fileLength))) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"IsDiskFreeSpaceAvailable failed.");
    *errorCode = DOWNLOAD_NO_DISK_SPACE;
    return false;
  }
  return true;
}

// Fetches and verifies one package into folder; the agent setup (held is
// the job's hold on it) is held from its check on and passes the signature
// gate. A file in the product's folder that failed is removed here; the
// clean-up covers the agent's folder.
bool FetchPackageFile(PackageJob* job, const AgentPackage& package, const std::wstring& folder,
                      HeldFile* held) {
  const wchar_t* fileName = package.info.fileName;
  const std::wstring path = folder + fileName;
  PointAt(&job->urls.first, fileName);
  PointAt(&job->urls.second, fileName);
  if (!CheckFreeSpace(path, package.info.fileLength, job->errorCode)) return false;
  bool fetched = DownloadFile(job->urls.first.c_str(), job->urls.Second(), path.c_str(),
                              job->errorCode) != FALSE;
  if (!fetched) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"DownloadFile failed.");
  } else if (held != nullptr) {
    fetched = HoldAndCheckSetup(path, package.info, held, job->errorCode);
  } else if (!(fetched = VerifyCheckFileConsistency(path.c_str(), &package.info, job->errorCode) !=
                         FALSE)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"CheckFileConsistency failed.");
  }
  if (!fetched && folder != job->downloadFolder) ::DeleteFileW(path.c_str());
  return fetched;
}

bool FetchPackage(PackageJob* job, int index) {
  AgentPackage& package = job->table.packages[index];
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO,
              L"GetServicePackInfo called for section (%s), Index(%d)", package.section, index);
  if (!ReadPackageInfo(job->manifestPath, &package, job->errorCode)) return false;
  const wchar_t* fileName = package.info.fileName;
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO, L"APP Name:%s", fileName);

  std::wstring folder;
  const FolderChoice choice = ChooseFolder(*job, fileName, &folder);
  if (choice != FolderChoice::kFetch) return choice == FolderChoice::kSkip;
  if (!IsTenantConfigName(fileName)) {
    return FetchPackageFile(job, package, folder,
                            index == AGENT_PACKAGE_SETUP ? &job->setup : nullptr);
  }
  CopyInstalledTenantConfig(job->installId, job->programFolder, job->downloadFolder);
  return true;
}

// Downloaded flag not set: the manifest and every package it lists, each
// verified; a failure removes what this run fetched.
bool DownloadPackages(PackageJob* job) {
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_INFO,
              L"Calling DownloadFile, Url1 (%s), Url2 (%s), IniFile (%s)", job->urls.first.c_str(),
              job->urls.second.c_str(), job->manifestPath.c_str());
  if (!DownloadFile(job->urls.first.c_str(), job->urls.Second(), job->manifestPath.c_str(),
                    job->errorCode)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"DownloadFile failed.");
    return false;
  }
  for (int index = 0; index < kAgentPackageCount; ++index) {
    if (!FetchPackage(job, index)) {
      job->setup.Release();  // a held file cannot be deleted
      CleanUpAgentPackages(job->downloadFolder, job->table, index, job->manifestPath.c_str());
      return false;
    }
  }
  StoreDownloadedFlag(job->installId, kDownloadedFlagSet);
  return true;
}

}  // namespace

void ReleaseKeptGuardForTest() {
  delete g_keptGuard;
  g_keptGuard = nullptr;
}

bool DownloadAndInstallCA(const wchar_t* url1, const wchar_t* url2, BYTE* agentStopped,
                          DWORD* errorCode, int installId) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  UpgradeSettings settings;
  ReadUpgradeSettings(&settings);
  if (agentStopped != nullptr) *agentStopped = 0;
  LOG_INFO(L"New vexabldn.");
  if (url1 == nullptr || url2 == nullptr || agentStopped == nullptr || errorCode == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    if (errorCode != nullptr) *errorCode = CA_INVALID_PARAMETERS;
    return false;
  }
  ServerUrls urls = CopyUrls(url1, url2);

  if (IsAlreadyRunning(GuardEventName())) {
    LOG_ERROR(L"CV Installation is already in progress.");
    *errorCode = CA_ALREADY_RUNNING;
    return false;
  }
  if (IsRebootRequired()) {
    LOG_ERROR(L"Machine is not rebooted since last Inst / UnInst.");
    *errorCode = CA_REBOOT_PENDING;
    return false;
  }
  auto guard = std::make_unique<ScopedGuardEvent>();
  if (!guard->Create(GuardEventName())) {
    if (guard->heldByAnother()) {  // another installation created it first
      LOG_ERROR(L"CV Installation is already in progress.");
      *errorCode = CA_ALREADY_RUNNING;
      return false;
    }
    LOG_ERROR(L"CreateEventEx failed.");
    *errorCode = CA_GUARD_NOT_CREATED;
    return false;
  }
  wchar_t programFolder[MAX_PATH] = {};
  if (!GetModulePath(programFolder) || !AppendBackslash(programFolder, MAX_PATH)) {
    LOG_ERROR(L"GetModulePath failed.");
    *errorCode = CA_FOLDER_UNKNOWN;
    return false;
  }
  wchar_t downloadFolder[kAgentFolderSize] = {};
  if (!GetClientAgentTempDir(downloadFolder, kAgentFolderSize) ||
      !AppendBackslash(downloadFolder, kAgentFolderSize)) {
    LOG_ERROR(L"GetClientAgentTempDir failed");
    *errorCode = CA_FOLDER_UNKNOWN;
    return false;
  }

  PackageJob job = {installId,
                    &settings,
                    programFolder,
                    downloadFolder,
                    std::wstring(downloadFolder) + kManifestName,
                    std::move(urls),
                    AgentPackageTable(),
                    errorCode,
                    HeldFile()};
  job.urls.first += kManifestName;
  if (!job.urls.second.empty()) job.urls.second += kManifestName;
  LocalPackages local = LocalPackages::kDownloadAgain;
  if (IsDownloadedFlagSet(installId)) local = ReadLocalPackages(&job);
  if (local == LocalPackages::kFailed) return false;
  if (local == LocalPackages::kDownloadAgain && !DownloadPackages(&job)) return false;

  if (!PrepareTenantConfigForSetup(installId, programFolder, downloadFolder)) {
    *errorCode = CA_NOT_STARTED;
    return false;
  }
  if (!AskUpgradeConsent(&settings.record, settings.autoReboot)) {
    // No error code, and the guard stays held until the process ends.
    KeepGuardUntilExit(std::move(guard));
    return false;
  }
  StopAndDisableCurrentAgent(agentStopped);
  if (!StartAgentSetup(job.setup, errorCode)) return false;
  job.setup.Release();
  ReleaseDownloadWorkFolder(false);
  return true;
}
