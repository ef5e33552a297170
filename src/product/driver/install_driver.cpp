#include "product/driver/install_driver.h"

#include <cwchar>
#include <functional>

#include "agent/relay_minor/download_source.h"
#include "agent/relay_minor/minor_upgrade.h"
#include "download/download_library.h"
#include "integrity/av_download_flag.h"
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
#include "process/trust/signature_gate.h"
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
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"GetIsAVBuildDownloaded failed");
    state.alreadyDownloaded = 0;
  }
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"IsAVDownloaded:(%d)",
              static_cast<int>(state.alreadyDownloaded));
  state.upgradeTypeKnown = GetClientUpgradeType(&state.upgradeType) != 0;
  if (!state.upgradeTypeKnown) state.upgradeType = 0;
  if (!GetClientAutoUpgrade(&state.autoUpgrade)) state.autoUpgrade = 0;
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"UpgradeType:(%d)",
              static_cast<int>(state.upgradeType));
  return state;
}

// How a failed run ends. Its steps run in this order, each one only where
// asked: the end line (when it comes first), the suite version off the
// product key, the guard released, "ERROR"/"RESULT", the out code,
// "INSTALL"/"RESULT", the status record, what the exit adds of its own, the
// clean-up of a downloaded build, the end line.
struct Failure {
  DWORD code = 0;             // "ERROR"/"RESULT" and, unless outCode says, the out code
  DWORD outCode = 0;          // 0: the same as code
  bool endLineFirst = false;  // exits before the guard: "end(failed)." comes first
  bool writeErrorIni = true;
  bool setOutCode = true;     // false for a missing error-code pointer
  bool statusRecord = false;  // the status record for the out code
  bool removeSuiteVersion = false;
  bool releaseGuard = false;
  bool writeInstallResult = false;
  DWORD installerResult = 0;
  std::function<void()> afterRecords;
  bool cleanUp = false;
};

// One run of the job: what its steps share, and the one way out of a failure.
class InstallRun {
 public:
  explicit InstallRun(DWORD* errorCode) : errorCode_(errorCode) {}

  bool Fail(const Failure& failure) {
    if (failure.endLineFirst) VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"end(failed).");
    if (failure.removeSuiteVersion && !AddRemoveTDMVersionInRegistry(false)) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_WARN, L"AddRemoveTDMVersionInRegistry failed.");
    }
    if (failure.releaseGuard) guard_.Release();
    if (failure.writeErrorIni) WriteErrorNo(kErrorSection, kResultKey, failure.code);
    const DWORD outCode = failure.outCode != 0 ? failure.outCode : failure.code;
    if (failure.setOutCode) SetCode(errorCode_, outCode);
    if (failure.writeInstallResult) {
      WriteErrorNo(kInstallSection, kResultKey, failure.installerResult);
    }
    if (failure.statusRecord) WriteErrorLogInJson(outCode);
    if (failure.afterRecords) failure.afterRecords();
    if (failure.cleanUp) CleanUp(nullptr, downloaded_);
    if (!failure.endLineFirst) VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"end(failed).");
    return false;
  }

  // Another installation holds the guard. Its error-number INI and status
  // record are its own: this start neither deletes nor writes them (that
  // installation may have recorded its result already and still wait for
  // the user's answer), whatever its arguments.
  bool RefuseForRunningInstallation() {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_WARN, L"CV Installation is already in progress.");
    Failure failure;
    failure.code = DRIVER_ALREADY_RUNNING;
    failure.endLineFirst = true;
    failure.writeErrorIni = false;
    failure.statusRecord = true;  // logs the code; 501 has no record
    return Fail(failure);
  }

  // A missing or unusable argument: 500 in an error-number INI of this run's
  // own (the one of an earlier run deleted first).
  bool RefuseArguments(bool errorCodeGiven) {
    DeleteErrorINIFile();
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"Invalid Parameters.");
    return Fail(BeforeTheGuard(DRIVER_INVALID_PARAMETERS, errorCodeGiven));
  }

  // Tested before the arguments: a refused start must not touch the records
  // of an installation in progress.
  bool CheckGuardAndArguments(const wchar_t* url1, const wchar_t* url2, DWORD noUrl) {
    if (IsAlreadyRunning(GuardEventName())) return RefuseForRunningInstallation();
    if (noUrl != 1) {
      if (url1 == nullptr || url2 == nullptr || errorCode_ == nullptr) {
        return RefuseArguments(false);
      }
      if (!IsUsableUrl(url1) || !IsUsableUrl(url2)) return RefuseArguments(true);
      CopyWide(firstUrl_, kUrlBufferSize, url1);
      CopyWide(secondUrl_, kUrlBufferSize, url2);
    }
    DeleteErrorINIFile();
    if (IsRebootRequired()) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR,
                  L"Machine is not rebooted since last Inst / UnInst.");
      return Fail(BeforeTheGuard(DRIVER_REBOOT_PENDING, true));
    }
    if (!guard_.Create(GuardEventName())) {
      // Started at the same moment as another installation, which created it first.
      if (guard_.heldByAnother()) return RefuseForRunningInstallation();
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"CreateEventEx failed.");
      return Fail(BeforeTheGuard(DRIVER_GUARD_NOT_CREATED, true));
    }
    return true;
  }

  // The build: present and verified, moved from the all-users profile, or
  // downloaded; then the download timing and the agent's download event.
  bool TakeBuild() {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"calling IsBuildAvailable.");
    availability_ = IsBuildAvailable(buildName_, MAX_PATH);
    if (availability_ == BUILD_INCONSISTENT) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"IsBuildAvailable failed.");
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"calling ShowMessage.");
      return RefusePresentSetup();
    }

    agent_ = ReadAgentState();
    const INT64 startTime = CurrentTimeInMilliseconds();
    INT64 endTime = 0;
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"t64dlStartTime:(%lld)",
                static_cast<long long>(startTime));
    const bool needsBuild = availability_ == BUILD_NOT_AVAILABLE &&
                            (!agent_.upgradeTypeKnown || agent_.upgradeType == kMajorUpgrade);
    if (needsBuild) {
      if (!FetchTheBuild() || !HoldTheSetup()) return false;
      endTime = CurrentTimeInMilliseconds();
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"t64dlEndTime:(%lld)",
                  static_cast<long long>(endTime));
      if (!SetIsAVBuildDownloaded(1)) {
        VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"SetIsAVBuildDownloaded failed");
      }
      WriteErrorLog(ACTION_DOWNLOADED);
    }
    if (availability_ == BUILD_AVAILABLE && agent_.upgradeType != kMinorUpgrade &&
        !HoldTheSetup()) {
      return false;
    }
    RecordDownload(startTime, endTime);
    return true;
  }

  // The program and installation folders.
  bool FindFolders() {
    if (!GetModulePath(programFolder_) || !AppendBackslash(programFolder_, MAX_PATH)) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"GetModulePath failed.");
      return Fail(AfterTheGuard(DRIVER_PROGRAM_FOLDER_UNKNOWN));
    }
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"calling GetAlternatePath.");
    if (!GetAlternatePath(installFolder_)) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"GetAlternatePath  failed.");
      WriteErrorLog(ACTION_INSTALL_PATH_NOT_FOUND);
      return Fail(AfterTheGuard(DRIVER_INSTALL_FOLDER_UNKNOWN));
    }
    return true;
  }

  // Before the installation: an older agent removed, the setup's command,
  // no agent uninstaller running, the suite version on the product key.
  void PrepareMachine() {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"Calling UninstallOldClientIfExits.");
    if (UninstallOldClientIfExits(agent_.upgradeType)) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"UninstallOldClientIfExits success.");
    } else {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"UninstallOldClientIfExits failed.");
    }

    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"Installation Path (%s)", installFolder_);
    // A program folder near MAX_PATH with a long build name: refused, never cut.
    commandBuilt_ = BuildInstallerCommand(programFolder_, buildName_, installFolder_,
                                          installerPath_, arguments_);
    if (!commandBuilt_) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR,
                  L"Installer path or arguments too long (%s, %s, %s).", programFolder_, buildName_,
                  installFolder_);
    }
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"Command Line (%s)", arguments_);

    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"Before calling WaitForRunningProcessToExit.");
    // Only the agents' own uninstallers, run by a trusted account, and at
    // most kUninstallerWaitLimit: the setup then runs and reports its result.
    WaitForAgentUninstaller(kUninstallerWaitLimit);
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"After calling WaitForRunningProcessToExit.");

    if (!AddRemoveTDMVersionInRegistry(true)) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_WARN, L"AddRemoveTDMVersionInRegistry failed.");
    }
  }

  // The minor-upgrade pack, or the setup and its post-install actions.
  bool Install() {
    DWORD installerResult = 0;
    DWORD code = 0;
    if (agent_.upgradeType == kMinorUpgrade) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO,
                  L"This is minor upgrade, hence installing the upgrade pack");
      if (!SetAVUpgradeStatus(1001)) {
        VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"AISysSetAVUpgradeStatus failed.");
      }
      if (ApplyMinorUpgrade(firstUrl_, secondUrl_, &code)) {
        // The guard is left to the end of the process; no INI entry.
        VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"end(successful).");
        return true;
      }
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"InstallVEXASP failed.");
      return Fail(AfterTheInstallation(code, installerResult));
    }

    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"calling RunCorvaneInstaller.");
    // Without its command the setup is not started: refused as a call
    // without its arguments (550).
    const DWORD installed = RunCorvaneInstaller(
        commandBuilt_ ? installerPath_ : nullptr, commandBuilt_ ? arguments_ : nullptr, firstUrl_,
        secondUrl_, 1, &installerResult, downloaded_, &code);
    setup_.Release();  // the setup has run
    if (installed != 1) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"RunCorvaneInstaller failed.");
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"CVINST_RES:(%d) and VEXABLDN.EXE_RES:(%d).",
                  static_cast<int>(installerResult), static_cast<int>(code));
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO,
                  L"Before calling AddRemoveTDMVersionInRegistry with FALSE.");
      return Fail(AfterTheInstallation(code, installerResult));
    }
    Succeed(code, installerResult);
    return true;
  }

 private:
  Failure BeforeTheGuard(DWORD code, bool errorCodeGiven) const {
    Failure failure;
    failure.code = code;
    failure.endLineFirst = true;
    failure.setOutCode = errorCodeGiven;
    failure.statusRecord = true;
    return failure;
  }
  Failure AfterTheGuard(DWORD code) const {
    Failure failure;
    failure.code = code;
    failure.releaseGuard = true;
    failure.statusRecord = true;
    failure.cleanUp = true;
    return failure;
  }
  // The minor upgrade or the installer failed: the suite version comes off
  // the product key again and the INI gets both results.
  Failure AfterTheInstallation(DWORD code, DWORD installerResult) const {
    Failure failure;
    failure.code = code;
    failure.removeSuiteVersion = true;
    failure.releaseGuard = true;
    failure.writeInstallResult = true;
    failure.installerResult = installerResult;
    failure.cleanUp = true;
    return failure;
  }

  // The setup to run is held from here until it has run, and passes the
  // signature gate first. A setup the gate refuses is treated as one that
  // failed its check where it came from: a present build as an inconsistent
  // one (left as found), a fetched one as a corrupt download (deleted, the
  // agent's downloaded flag cleared, the download reported failed).
  bool HoldTheSetup() {
    wchar_t setupPath[MAX_PATH] = {};
    if (!GetModulePath(setupPath) || !JoinPath(setupPath, MAX_PATH, setupPath, L"build") ||
        !JoinPath(setupPath, MAX_PATH, setupPath, buildName_)) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"Setup path too long (%s).", buildName_);
      return availability_ == BUILD_AVAILABLE ? RefusePresentSetup() : RefuseFetchedSetup(nullptr);
    }
    SignatureVerdict verdict = SignatureVerdict::kNotChecked;
    if (HoldAndAuthenticate(setupPath, &setup_, &verdict)) return true;
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"The setup (%s) is refused: %s.", setupPath,
                SignatureVerdictText(verdict));
    return availability_ == BUILD_AVAILABLE ? RefusePresentSetup() : RefuseFetchedSetup(setupPath);
  }

  bool RefusePresentSetup() {
    // The guard is left to the end of the process.
    Failure failure;
    failure.code = DRIVER_BUILD_INCONSISTENT;
    failure.statusRecord = true;
    failure.afterRecords = [] { ShowMessage(INST_RESULT_SETUP_CORRUPT); };
    return Fail(failure);
  }

  bool RefuseFetchedSetup(const wchar_t* setupPath) {
    if (setupPath != nullptr && !::DeleteFileW(setupPath) &&
        ::GetLastError() != ERROR_FILE_NOT_FOUND) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR,
                  L"DeleteFile (%s) failed - Error Code (%lu).", setupPath, ::GetLastError());
    }
    CheckAndTurnOFFAVDownlodedFlag();
    // The download's last status, as for a file that failed its check.
    return FailDownload(DOWNLOAD_STATUS_SUCCESS);
  }

  // A failed download: the INI gets the download's own code, the out code 525.
  bool FailDownload(DWORD downloadError) {
    Failure failure;
    failure.code = downloadError;
    failure.outCode = BUILD_DOWNLOAD_FAILED;
    failure.releaseGuard = true;
    failure.afterRecords = [this, downloadError] {
      ReportDownloadFailure(firstUrl_, downloadError);
    };
    return Fail(failure);
  }

  bool FetchTheBuild() {
    downloaded_ = 1;
    WriteErrorLog(ACTION_DOWNLOADING);
    BuildFetchRequest request = {
        firstUrl_, secondUrl_,
        agent_.upgradeType == kMajorUpgrade && agent_.autoUpgrade == kAutoUpgradeWithConsent,
        agent_.alreadyDownloaded != 0};
    DWORD downloadError = 0;
    if (FetchBuild(request, buildName_, downloadUrl_, &downloadError)) return true;
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"DownloadCVBuild2 failed.");
    return FailDownload(downloadError);
  }

  void RecordDownload(INT64 startTime, INT64 endTime) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"AV Downloaded from %s URL", downloadUrl_);
    DWORD source = kDownloadSourceUnknown;
    if (availability_ == BUILD_AVAILABLE) {
      source = kDownloadSourcePresent;
    } else if (!GetAVDownloadSrc(downloadUrl_, &source)) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"GetAVDownloadSrc failed");
    }
    if (!SetAVBuildDownloadInfo(&startTime, &endTime, &source)) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"SetAVBuildDownloadInfo failed");
    }
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO,
                L"Calling Before OpenEvent (AV_Download_Status)");
    if (!OpenAndSetEvent(kDownloadStatusEvent, EVENT_MODIFY_STATE, nullptr)) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"OpenEvent (AV_Download_Status) failed");
    }
  }

  void Succeed(DWORD code, DWORD installerResult) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"RunCorvaneInstaller successful.");
    DWORD trustError = ERROR_SUCCESS;
    const bool trusted = TrustMe(&trustError);
    if (trusted) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L" TrustMe success.");
    } else {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_WARN, L" TrustMe failed.");
    }
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"CVINST_RES:(%d) and VEXABLDN.EXE_RES:(%d).",
                static_cast<int>(installerResult), static_cast<int>(code));
    guard_.Release();
    WriteErrorNo(kErrorSection, kResultKey, code);
    WriteErrorNo(kInstallSection, kResultKey, installerResult);
    SetCode(errorCode_, code);
    CleanUp(buildName_, downloaded_);
    ReleaseDownloadWorkFolder(true);

    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"end(successful).");
    if (trusted) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L" calling UntrustMe.");
      UntrustMe(&trustError);
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L" after calling UntrustMe.");
    }
  }

  DWORD* errorCode_;
  ScopedGuardEvent guard_;
  HeldFile setup_;  // the setup, from its check until it has run
  wchar_t firstUrl_[kUrlBufferSize] = {};
  wchar_t secondUrl_[kUrlBufferSize] = {};
  wchar_t buildName_[MAX_PATH] = {};
  int availability_ = BUILD_NOT_AVAILABLE;
  AgentState agent_;
  BYTE downloaded_ = 0;
  wchar_t downloadUrl_[MAX_PATH] = {};
  wchar_t programFolder_[MAX_PATH] = {};
  wchar_t installFolder_[MAX_PATH] = {};
  wchar_t installerPath_[MAX_PATH] = {};
  wchar_t arguments_[kInstallerArgumentsSize] = {};
  bool commandBuilt_ = false;
};

}  // namespace

bool CorvaneInstaller(const wchar_t* url1, const wchar_t* url2, DWORD noUrl, DWORD* errorCode) {
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"start.");
  InstallRun run(errorCode);
  if (!run.CheckGuardAndArguments(url1, url2, noUrl) || !run.TakeBuild() || !run.FindFolders()) {
    return false;
  }
  run.PrepareMachine();
  return run.Install();
}
