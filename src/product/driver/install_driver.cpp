#include "product/driver/install_driver.h"

#include <cwchar>

#include "agent/relay_minor/download_source.h"
#include "agent/relay_minor/minor_upgrade.h"
#include "download/download_library.h"
#include "integrity/build_availability.h"
#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/named_event.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "process/guard/guard_event.h"
#include "process/guard/guard_name.h"
#include "process/agents/old_agent_uninstall.h"
#include "process/launch/process_name.h"
#include "process/guard/single_instance.h"
#include "product/driver/build_fetch.h"
#include "product/driver/download_timing.h"
#include "product/records/error_number_ini.h"
#include "product/records/install_action_list.h"
#include "product/driver/install_cleanup.h"
#include "product/location/install_folder.h"
#include "product/driver/installer_command.h"
#include "product/installer/installer_run.h"
#include "product/post_install/product_key.h"
#include "product/post_install/self_protection.h"
#include "product/records/status_record.h"
#include "reboot/reboot_message.h"
#include "reboot/reboot_required.h"
#include "product/driver/driver_log.h"
#include "vexamisc.h"

namespace {

constexpr size_t kUrlBufferSize = kDriverUrlMax + 1;
constexpr unsigned char kMinorUpgrade = 1;
constexpr unsigned char kMajorUpgrade = 2;
constexpr unsigned char kAutoUpgradeWithConsent = 2;

enum : DWORD {
  ACTION_DOWNLOADING = 10,
  ACTION_DOWNLOADED = 11,
  ACTION_INSTALL_PATH_NOT_FOUND = 13,
};

const wchar_t kErrorSection[] = L"ERROR";
const wchar_t kInstallSection[] = L"INSTALL";
const wchar_t kResultKey[] = L"RESULT";

void SetCode(DWORD* errorCode, DWORD code) {
  if (errorCode != nullptr) *errorCode = code;
}

// An exit with a code of the driver's own: the INI, the out code and the
// status record (for the codes that have one).
bool FailWith(DWORD code, DWORD* errorCode) {
  WriteErrorNo(kErrorSection, kResultKey, code);
  SetCode(errorCode, code);
  WriteErrorLogInJson(code);
  return false;
}

// A missing or unusable argument: 500 in an error-number INI of this run's
// own (the one of an earlier run deleted first).
bool RefuseArguments(DWORD* errorCode) {
  DeleteErrorINIFile();
  DRIVER_ERROR(L"Invalid Parameters.");
  DRIVER_INFO(L"end(failed).");
  return FailWith(DRIVER_INVALID_PARAMETERS, errorCode);
}

// Another installation holds the guard. Its error-number INI and status
// record are its own: this start neither deletes nor writes them (that
// installation may have recorded its result already and still wait for the
// user's answer), whatever its arguments.
bool RefuseForRunningInstallation(DWORD* errorCode) {
  DRIVER_WARN(L"CV Installation is already in progress.");
  DRIVER_INFO(L"end(failed).");
  SetCode(errorCode, DRIVER_ALREADY_RUNNING);
  WriteErrorLogInJson(DRIVER_ALREADY_RUNNING);  // logs the code; 501 has no record
  return false;
}

bool IsUsableUrl(const wchar_t* url) {
  const size_t length = std::wcslen(url);
  return length > 0 && length <= kDriverUrlMax;
}

// The agent's view of the build and of the upgrade in progress.
struct AgentState {
  unsigned char alreadyDownloaded = 0;
  bool upgradeTypeKnown = false;
  unsigned char upgradeType = 0;
  unsigned char autoUpgrade = 0;
};

AgentState ReadAgentState() {
  AgentState state;
  if (!GetIsAVBuildDownloaded(&state.alreadyDownloaded)) {
    DRIVER_ERROR(L"GetIsAVBuildDownloaded failed");
    state.alreadyDownloaded = 0;
  }
  DRIVER_INFO(L"IsAVDownloaded:(%d)", static_cast<int>(state.alreadyDownloaded));
  state.upgradeTypeKnown = GetClientUpgradeType(&state.upgradeType) != 0;
  if (!state.upgradeTypeKnown) state.upgradeType = 0;
  if (!GetClientAutoUpgrade(&state.autoUpgrade)) state.autoUpgrade = 0;
  DRIVER_INFO(L"UpgradeType:(%d)", static_cast<int>(state.upgradeType));
  return state;
}

// After the minor upgrade or the installer failed: the suite version comes
// off the product key again, the guard goes, and the INI gets both results.
bool FailAfterInstall(ScopedGuardEvent* guard, DWORD code, DWORD installerResult,
                      BYTE downloaded, DWORD* errorCode) {
  if (!AddRemoveTDMVersionInRegistry(false)) DRIVER_WARN(L"AddRemoveTDMVersionInRegistry failed.");
  guard->Release();
  WriteErrorNo(kErrorSection, kResultKey, code);
  SetCode(errorCode, code);
  WriteErrorNo(kInstallSection, kResultKey, installerResult);
  CleanUp(nullptr, downloaded);
  DRIVER_INFO(L"end(failed).");
  return false;
}

}  // namespace

bool CorvaneInstaller(const wchar_t* url1, const wchar_t* url2, DWORD noUrl, DWORD* errorCode) {
  DRIVER_INFO(L"start.");

  // Tested before the arguments: a refused start must not touch the records
  // of an installation in progress.
  if (IsAlreadyRunning(GuardEventName())) return RefuseForRunningInstallation(errorCode);

  wchar_t firstUrl[kUrlBufferSize] = {};
  wchar_t secondUrl[kUrlBufferSize] = {};
  if (noUrl != 1) {
    if (url1 == nullptr || url2 == nullptr || errorCode == nullptr) {
      return RefuseArguments(nullptr);
    }
    if (!IsUsableUrl(url1) || !IsUsableUrl(url2)) return RefuseArguments(errorCode);
    CopyWide(firstUrl, kUrlBufferSize, url1);
    CopyWide(secondUrl, kUrlBufferSize, url2);
  }

  DeleteErrorINIFile();
  if (IsRebootRequired()) {
    DRIVER_ERROR(L"Machine is not rebooted since last Inst / UnInst.");
    DRIVER_INFO(L"end(failed).");
    return FailWith(DRIVER_REBOOT_PENDING, errorCode);
  }
  ScopedGuardEvent guard;
  if (!guard.Create(GuardEventName())) {
    // Started at the same moment as another installation, which created it first.
    if (guard.heldByAnother()) return RefuseForRunningInstallation(errorCode);
    DRIVER_ERROR(L"CreateEventEx failed.");
    DRIVER_INFO(L"end(failed).");
    return FailWith(DRIVER_GUARD_NOT_CREATED, errorCode);
  }

  DRIVER_INFO(L"calling IsBuildAvailable.");
  wchar_t buildName[MAX_PATH] = {};
  const int availability = IsBuildAvailable(buildName, MAX_PATH);
  if (availability == BUILD_INCONSISTENT) {
    DRIVER_ERROR(L"IsBuildAvailable failed.");
    DRIVER_INFO(L"calling ShowMessage.");
    FailWith(DRIVER_BUILD_INCONSISTENT, errorCode);
    ShowMessage(INST_RESULT_SETUP_CORRUPT);
    DRIVER_INFO(L"end(failed).");
    return false;
  }

  const AgentState agent = ReadAgentState();
  const INT64 startTime = CurrentTimeInMilliseconds();
  INT64 endTime = 0;
  DRIVER_INFO(L"t64dlStartTime:(%lld)", static_cast<long long>(startTime));

  BYTE downloaded = 0;
  wchar_t downloadUrl[MAX_PATH] = {};
  const bool needsBuild = availability == BUILD_NOT_AVAILABLE &&
                          (!agent.upgradeTypeKnown || agent.upgradeType == kMajorUpgrade);
  if (needsBuild) {
    downloaded = 1;
    WriteErrorLog(ACTION_DOWNLOADING);
    BuildFetchRequest request = {firstUrl, secondUrl,
                                 agent.upgradeType == kMajorUpgrade &&
                                     agent.autoUpgrade == kAutoUpgradeWithConsent,
                                 agent.alreadyDownloaded != 0};
    DWORD downloadError = 0;
    if (!FetchBuild(request, buildName, downloadUrl, &downloadError)) {
      DRIVER_ERROR(L"DownloadCVBuild2 failed.");
      guard.Release();
      WriteErrorNo(kErrorSection, kResultKey, downloadError);
      SetCode(errorCode, BUILD_DOWNLOAD_FAILED);
      ReportDownloadFailure(firstUrl, downloadError);
      DRIVER_INFO(L"end(failed).");
      return false;
    }
    endTime = CurrentTimeInMilliseconds();
    DRIVER_INFO(L"t64dlEndTime:(%lld)", static_cast<long long>(endTime));
    if (!SetIsAVBuildDownloaded(1)) DRIVER_ERROR(L"SetIsAVBuildDownloaded failed");
    WriteErrorLog(ACTION_DOWNLOADED);
  }

  DRIVER_INFO(L"AV Downloaded from %s URL", downloadUrl);
  DWORD source = kDownloadSourceUnknown;
  if (availability == BUILD_AVAILABLE) {
    source = kDownloadSourcePresent;
  } else if (!GetAVDownloadSrc(downloadUrl, &source)) {
    DRIVER_ERROR(L"GetAVDownloadSrc failed");
  }
  if (!SetAVBuildDownloadInfo(&startTime, &endTime, &source)) {
    DRIVER_ERROR(L"SetAVBuildDownloadInfo failed");
  }
  DRIVER_INFO(L"Calling Before OpenEvent (AV_Download_Status)");
  if (!OpenAndSetEvent(kDownloadStatusEvent, EVENT_MODIFY_STATE, nullptr)) {
    DRIVER_ERROR(L"OpenEvent (AV_Download_Status) failed");
  }

  wchar_t programFolder[MAX_PATH] = {};
  if (!GetModulePath(programFolder) || !AppendBackslash(programFolder, MAX_PATH)) {
    DRIVER_ERROR(L"GetModulePath failed.");
    guard.Release();
    FailWith(DRIVER_PROGRAM_FOLDER_UNKNOWN, errorCode);
    CleanUp(nullptr, downloaded);
    DRIVER_INFO(L"end(failed).");
    return false;
  }
  DRIVER_INFO(L"calling GetAlternatePath.");
  wchar_t installFolder[MAX_PATH] = {};
  if (!GetAlternatePath(installFolder)) {
    DRIVER_ERROR(L"GetAlternatePath  failed.");
    WriteErrorLog(ACTION_INSTALL_PATH_NOT_FOUND);
    guard.Release();
    FailWith(DRIVER_INSTALL_FOLDER_UNKNOWN, errorCode);
    CleanUp(nullptr, downloaded);
    DRIVER_INFO(L"end(failed).");
    return false;
  }

  DRIVER_INFO(L"Calling UninstallOldClientIfExits.");
  if (UninstallOldClientIfExits(agent.upgradeType)) {
    DRIVER_INFO(L"UninstallOldClientIfExits success.");
  } else {
    DRIVER_ERROR(L"UninstallOldClientIfExits failed.");
  }

  DRIVER_INFO(L"Installation Path (%s)", installFolder);
  wchar_t arguments[kInstallerArgumentsSize] = {};
  wchar_t installerPath[MAX_PATH] = {};
  // A program folder near MAX_PATH with a long build name: refused, never cut.
  const bool commandBuilt =
      BuildInstallerCommand(programFolder, buildName, installFolder, installerPath, arguments);
  if (!commandBuilt) {
    DRIVER_ERROR(L"Installer path or arguments too long (%s, %s, %s).", programFolder, buildName,
                 installFolder);
  }
  DRIVER_INFO(L"Command Line (%s)", arguments);

  DRIVER_INFO(L"Before calling WaitForRunningProcessToExit.");
  WaitForRunningProcessToExit(L"aguninst.exe");
  DRIVER_INFO(L"After calling WaitForRunningProcessToExit.");

  if (!AddRemoveTDMVersionInRegistry(true)) DRIVER_WARN(L"AddRemoveTDMVersionInRegistry failed.");

  DWORD installerResult = 0;
  DWORD code = 0;
  if (agent.upgradeType == kMinorUpgrade) {
    DRIVER_INFO(L"This is minor upgrade, hence installing the upgrade pack");
    if (!SetAVUpgradeStatus(1001)) DRIVER_ERROR(L"AISysSetAVUpgradeStatus failed.");
    if (ApplyMinorUpgrade(firstUrl, secondUrl, &code)) {
      DRIVER_INFO(L"end(successful).");
      return true;
    }
    DRIVER_ERROR(L"InstallVEXASP failed.");
    return FailAfterInstall(&guard, code, installerResult, downloaded, errorCode);
  }

  DRIVER_INFO(L"calling RunCorvaneInstaller.");
  // Without its command the setup is not started: refused as a call without
  // its arguments (550).
  if (RunCorvaneInstaller(commandBuilt ? installerPath : nullptr,
                          commandBuilt ? arguments : nullptr, firstUrl, secondUrl, 1,
                          &installerResult, downloaded, &code) != 1) {
    DRIVER_ERROR(L"RunCorvaneInstaller failed.");
    DRIVER_INFO(L"CVINST_RES:(%d) and VEXABLDN.EXE_RES:(%d).", static_cast<int>(installerResult),
             static_cast<int>(code));
    DRIVER_INFO(L"Before calling AddRemoveTDMVersionInRegistry with FALSE.");
    return FailAfterInstall(&guard, code, installerResult, downloaded, errorCode);
  }

  DRIVER_INFO(L"RunCorvaneInstaller successful.");
  DWORD trustError = ERROR_SUCCESS;
  const bool trusted = TrustMe(&trustError);
  if (trusted) {
    DRIVER_INFO(L" TrustMe success.");
  } else {
    DRIVER_WARN(L" TrustMe failed.");
  }
  DRIVER_INFO(L"CVINST_RES:(%d) and VEXABLDN.EXE_RES:(%d).", static_cast<int>(installerResult),
           static_cast<int>(code));
  guard.Release();
  WriteErrorNo(kErrorSection, kResultKey, code);
  WriteErrorNo(kInstallSection, kResultKey, installerResult);
  SetCode(errorCode, code);
  CleanUp(buildName, downloaded);
  ReleaseDownloadWorkFolder(true);

  DRIVER_INFO(L"end(successful).");
  if (trusted) {
    DRIVER_INFO(L" calling UntrustMe.");
    UntrustMe(&trustError);
    DRIVER_INFO(L" after calling UntrustMe.");
  }
  return true;
}
