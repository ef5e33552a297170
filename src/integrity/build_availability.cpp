/*
 * Decides whether a build in the program folder can be used without a download. IsBuildAvailable
 * reads buildinf.ini in the config folder: the download key must read "0", and the clean.exe and
 * build.exe keys give the expected CRC-32 values. CheckRequiredFilesConsistency then finds
 * build\vexadef.ini and clean.exe beside the module and takes the build file name from the
 * manifest's CVAV record. It then compares the CRC-32 of the build file and of clean.exe with
 * those values. A failure before the consistency check means not available; a failed check means
 * inconsistent.
 */
#include "integrity/build_availability.h"

#include <cwchar>

#include "integrity/build_inf_file.h"
#include "integrity/build_manifest.h"
#include "integrity/file_checksum.h"
#include "integrity/manifest_values.h"
#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "run/log/log.h"

namespace {

// Reads one buildinf.ini value (default "1"); a present but empty value
// reads as nothing and fails.
bool ReadBuildInfValue(const wchar_t* iniPath, const wchar_t* key, wchar_t* value) {
  value[0] = L'\0';
  return ::GetPrivateProfileStringW(kBuildInfSection, key, kBuildInfDefault, value, MAX_PATH,
                                    iniPath) != 0;
}

}  // namespace

BOOL CheckRequiredFilesConsistency(DWORD buildChecksum, DWORD cleanChecksum, wchar_t* buildName,
                                   size_t buildNameSize) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (buildName == nullptr || buildNameSize == 0) {
    LOG_ERROR(L"Invalid Parameters.");
    return FALSE;
  }
  wchar_t folder[MAX_PATH] = {};
  // The folder gets a trailing backslash before any names are joined to it.
  if (!GetModulePath(folder) || !AppendBackslash(folder, MAX_PATH)) {
    LOG_ERROR(L"GetModulePath failed.");
    return FALSE;
  }
  wchar_t manifestPath[MAX_PATH] = {};
  wchar_t cleanPath[MAX_PATH] = {};
  if (!JoinPath(manifestPath, MAX_PATH, folder, L"build\\vexadef.ini") ||
      !JoinPath(cleanPath, MAX_PATH, folder, L"clean.exe")) {
    LOG_ERROR(L"Path too long (%s).", folder);
    return FALSE;
  }
  if (!FileExists(manifestPath)) {
    LOG_ERROR(L"DEFAULT_INI NOT present.");
    return FALSE;
  }
  if (!FileExists(cleanPath)) {
    LOG_ERROR(L"CVCLEAN_EXE NOT present.");
    return FALSE;
  }
  BuildFileInfo info = {};
  // FALSE selects the CVAV32 or CVAV64 record, not the client agent's.
  if (!GetBuildInfo(FALSE, manifestPath, &info)) {
    LOG_ERROR(L"GetBuildInfo failed.");
    return FALSE;
  }
  // The caller's buffer may be shorter than the record's name: never cut it.
  if (!CopyWide(buildName, buildNameSize, info.fileName)) {
    LOG_ERROR(L"Build name too long (%s).", info.fileName);
    return FALSE;
  }
  wchar_t buildPath[MAX_PATH] = {};
  // buildPath is both the output and an input of the second join: first build, then the manifest's
  // file name inside it.
  if (!JoinPath(buildPath, MAX_PATH, folder, L"build") ||
      !JoinPath(buildPath, MAX_PATH, buildPath, info.fileName)) {
    LOG_ERROR(L"Path too long (%s).", info.fileName);
    return FALSE;
  }
  if (!FileExists(buildPath)) {
    LOG_ERROR(L"BUILD NOT present.");
    return FALSE;
  }
  // This variable is reused for clean.exe once the build file has matched.
  DWORD checksum = 0;
  if (!CalculateCheckSum(buildPath, &checksum)) {
    LOG_ERROR(L"CalculateCheckSum failed.");
    return FALSE;
  }
  if (checksum != buildChecksum) {
    LOG_ERROR(L"BUILD checksum MISMATCH.");
    return FALSE;
  }
  // clean.exe is checked only after the build file has matched; the first mismatch ends the check.
  if (!CalculateCheckSum(cleanPath, &checksum)) {
    LOG_ERROR(L"CalculateCheckSum failed for clean.exe.");
    return FALSE;
  }
  LOG_INFO(L"Calculated clean.exe checksum = %u", checksum);
  if (checksum != cleanChecksum) {
    LOG_ERROR(L"CLEAN checksum MISMATCH.");
    return FALSE;
  }
  return TRUE;
}

int IsBuildAvailable(wchar_t* buildName, size_t buildNameSize) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (buildName == nullptr || buildNameSize == 0) {
    LOG_ERROR(L"Invalid Parameters.");
    return BUILD_NOT_AVAILABLE;
  }
  wchar_t iniPath[MAX_PATH] = {};
  if (!GetConfigFolderPath(iniPath)) {
    LOG_ERROR(L"GetConfigFolderPath failed.");
    return BUILD_NOT_AVAILABLE;
  }
  if (!AppendWide(iniPath, MAX_PATH, kBuildInfFileName)) {
    LOG_ERROR(L"Path too long (%s).", iniPath);
    return BUILD_NOT_AVAILABLE;
  }
  LOG_INFO(L"Ini Path (%s)", iniPath);
  if (!FileExists(iniPath)) {
    LOG_ERROR(L"BUILDINF_INI not found.");
    return BUILD_NOT_AVAILABLE;
  }

  wchar_t value[MAX_PATH] = {};
  if (!ReadBuildInfValue(iniPath, kBuildInfDownloadKey, value)) {
    LOG_ERROR(L"GetPrivateProfileString failed for DOWNLOAD.");
    return BUILD_NOT_AVAILABLE;
  }
  // Any value other than "0" means no build is recorded as present, and that includes the default
  // "1" of a missing key.
  if (std::wcscmp(value, L"0") != 0) {
    LOG_ERROR(L"download value other than default value.");
    return BUILD_NOT_AVAILABLE;
  }
  if (!ReadBuildInfValue(iniPath, kBuildInfCleanKey, value)) {
    LOG_ERROR(L"GetPrivateProfileString failed for CLEAN.EXE.");
    return BUILD_NOT_AVAILABLE;
  }
  // The parsed value is not checked here; whatever it yields is compared with the file's CRC-32 in
  // the consistency check.
  DWORD cleanChecksum = ParseDecimalChecksum(value);
  LOG_INFO(L"Read clean checksum = %u", cleanChecksum);
  if (!ReadBuildInfValue(iniPath, kBuildInfBuildKey, value)) {
    LOG_ERROR(L"GetPrivateProfileString failed for BUILD.EXE.");
    return BUILD_NOT_AVAILABLE;
  }
  DWORD buildChecksum = ParseDecimalChecksum(value);

  LOG_INFO(L"check file consistency.");
  // Only failures from this point on give BUILD_INCONSISTENT, so a missing or mismatching build
  // file is reported apart from a missing or unset record.
  if (!CheckRequiredFilesConsistency(buildChecksum, cleanChecksum, buildName, buildNameSize)) {
    LOG_ERROR(L"CheckRequiredFilesConsistency failed.");
    return BUILD_INCONSISTENT;
  }
  LOG_INFO(L"All files are in consistent state.");
  return BUILD_AVAILABLE;
}
