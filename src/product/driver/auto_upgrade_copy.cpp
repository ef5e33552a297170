#include "product/driver/auto_upgrade_copy.h"

#include <io.h>

#include <string>
#include <vector>

#include "integrity/build_manifest.h"
#include "integrity/file_consistency.h"
#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/plain_file_name.h"
#include "platform/scoped_types.h"
#include "platform/wide_string.h"
#include "process/security/admin_only_access.h"
#include "product/driver/driver_log.h"
#include "vexamisc.h"

namespace {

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

// Holds path (the profile folder or one of its files) when only the
// system's own accounts may change it.
bool HoldIfAdminOnly(const wchar_t* path, ScopedHandle* held) {
  AdminOnlyVerdict verdict = AdminOnlyVerdict::kNotChecked;
  DWORD error = ERROR_SUCCESS;
  if (!CheckAdminOnlyAccess(path, held, &verdict, &error)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR,
                L"Auto Update: (%s) is not used: %s (error code:%lu).", path,
                AdminOnlyVerdictText(verdict), error);
    return false;
  }
  return true;
}

// The files copied into build\: deleted again when the object goes, unless
// kept, so that a refused build leaves nothing there.
class CopiedFiles {
 public:
  CopiedFiles() = default;
  ~CopiedFiles() {
    for (const std::wstring& path : paths_) {
      if (!::DeleteFileW(path.c_str())) {
        const DWORD error = ::GetLastError();
        VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR,
                    L"Auto Update: DeleteFile (%s) failed with error code:%lu.", path.c_str(),
                    error);
      }
    }
  }
  CopiedFiles(const CopiedFiles&) = delete;
  CopiedFiles& operator=(const CopiedFiles&) = delete;

  // Copies source over destination. The copy is a new file in build\ and
  // takes that folder's inherited access list.
  bool Copy(const wchar_t* source, const wchar_t* destination, DWORD* error) {
    if (!::CopyFileW(source, destination, FALSE)) {
      *error = ::GetLastError();
      return false;
    }
    paths_.push_back(destination);
    return true;
  }
  void Keep() { paths_.clear(); }

 private:
  std::vector<std::wstring> paths_;
};

void DeleteSource(const wchar_t* path) {
  if (!::DeleteFileW(path)) {
    const DWORD error = ::GetLastError();
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR,
                L"Auto Update: DeleteFile (%s) failed with error code:%lu.", path, error);
  }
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

  // Held from their checks until the copies are verified: meanwhile none of
  // the three can be written, renamed or deleted.
  ScopedHandle heldFolder;
  ScopedHandle heldManifest;
  ScopedHandle heldSetup;
  if (!HoldIfAdminOnly(profileFolder, &heldFolder) ||
      !HoldIfAdminOnly(sourceManifest, &heldManifest) ||
      !HoldIfAdminOnly(sourceSetup, &heldSetup)) {
    return false;
  }

  CopiedFiles copies;
  DWORD error = ERROR_SUCCESS;
  if (!copies.Copy(sourceManifest, destinationManifest, &error)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"ini Copy Failed with error code:%lu.",
                error);
    return false;
  }
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"ini copied successfully.");
  BuildFileInfo info = {};
  if (!GetBuildInfo(FALSE, destinationManifest, &info)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"GetBuildInfo failed.");
    return false;
  }
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"Build Info successfull, Setup Name is %s.",
              info.fileName);
  const wchar_t* name = info.fileName[0] != L'\0' ? info.fileName : kAutoUpgradeSetupName;
  wchar_t destinationSetup[MAX_PATH] = {};
  // A plain name other than the manifest's own: the copy stays in build\ and
  // leaves the manifest it is checked against in place.
  if (!IsPlainFileName(name) || ::lstrcmpiW(name, L"vexadef.ini") == 0 ||
      !JoinPath(destinationSetup, MAX_PATH, buildFolder, name)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"Setup name refused (%s).", name);
    return false;
  }
  if (!copies.Copy(sourceSetup, destinationSetup, &error)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"CV file copy Failed with error code:%lu.",
                error);
    return false;
  }
  if (!VerifyBuildConsistency(destinationSetup, &info)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR,
                L"Auto Update: the copied setup file (%s) does not match its manifest.", name);
    return false;
  }
  if (!CopyWide(buildName, buildNameSize, name)) {
    VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_ERROR, L"Setup name too long (%s).", name);
    return false;
  }
  VEXA_LOG_AS(kDriverLogFunction, LOG_LEVEL_INFO, L"CV file copied and verified successfully.");
  copies.Keep();

  // The build is in build\: the profile's files go (they are let go first).
  heldSetup.reset();
  heldManifest.reset();
  heldFolder.reset();
  DeleteSource(sourceManifest);
  DeleteSource(sourceSetup);
  return true;
}
