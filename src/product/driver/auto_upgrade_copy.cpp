#include "product/driver/auto_upgrade_copy.h"

#include <io.h>

#include "integrity/build_manifest.h"
#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "product/driver/driver_log.h"
#include "vexamisc.h"

namespace {

constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// program folder + "build", created when missing (a failure is only logged).
bool PrepareBuildFolder(wchar_t* buildFolder) {
  if (!GetModulePath(buildFolder) || !JoinPath(buildFolder, MAX_PATH, buildFolder, L"build")) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"GetModulePath failed.");
    return false;
  }
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"Build Folder Path:%s", buildFolder);
  if (_waccess(buildFolder, 0) != 0) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"build directory is not available");
    if (!::CreateDirectoryW(buildFolder, nullptr)) {
      VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR,
                  L"CreateDirectory gets failed to create build folder with error code:%d",
                  static_cast<int>(::GetLastError()));
    }
  }
  return AppendBackslash(buildFolder, MAX_PATH);
}

}  // namespace

bool CopyAutoUpgradeBuild(wchar_t* buildName, size_t buildNameSize) {
  // The folder comes with its trailing backslash: the names go right after it.
  wchar_t profileFolder[MAX_PATH] = {};
  if (!GetNorvaleAllUsersProfilePath(profileFolder, MAX_PATH)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR,
                L"GetNorvaleAllUsersProfilePath failed. Error (%lu)", ::GetLastError());
    return false;
  }
  wchar_t sourceSetup[MAX_PATH] = {};
  wchar_t sourceManifest[MAX_PATH] = {};
  wchar_t buildFolder[MAX_PATH] = {};
  wchar_t destinationManifest[MAX_PATH] = {};
  if (!JoinPath(sourceSetup, MAX_PATH, profileFolder, kAutoUpgradeSetupName) ||
      !JoinPath(sourceManifest, MAX_PATH, profileFolder, L"vexadef.ini") ||
      !PrepareBuildFolder(buildFolder) ||
      !JoinPath(destinationManifest, MAX_PATH, buildFolder, L"vexadef.ini")) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"Path too long (%s).", profileFolder);
    return false;
  }
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"Auto Update:Paths:%s %s %s %s", sourceSetup,
              sourceManifest, buildFolder, destinationManifest);

  if (!::MoveFileExW(sourceManifest, destinationManifest, kMoveFlags)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"ini Move Failed with error code:%d.",
                static_cast<int>(::GetLastError()));
    return false;
  }
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"ini moved successfully, setup name %s",
              buildName);
  BuildFileInfo info = {};
  if (!GetBuildInfo(FALSE, destinationManifest, &info)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"GetBuildInfo failed.");
    return false;
  }
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"Build Info successfull, Setup Name is %s.",
              info.fileName);
  const wchar_t* name = info.fileName[0] != L'\0' ? info.fileName : kAutoUpgradeSetupName;
  wchar_t destinationSetup[MAX_PATH] = {};
  if (!CopyWide(buildName, buildNameSize, name) ||
      !JoinPath(destinationSetup, MAX_PATH, buildFolder, name)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"Setup name too long (%s).", name);
    return false;
  }
  if (!::MoveFileExW(sourceSetup, destinationSetup, kMoveFlags)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"CV file moved Failed with error code:%d.",
                static_cast<int>(::GetLastError()));
    return false;
  }
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"CV file moved successfully.");
  return true;
}
