#include "integrity/package_manifest.h"

#include <cwchar>

#include "integrity/manifest_values.h"
#include "platform/plain_file_name.h"
#include "platform/wide_string.h"
#include "run/log/log.h"

namespace {

constexpr DWORD kValueSize = 512;

// Guards shared by both readers. Arguments longer than kManifestArgumentMax
// are refused rather than cut, so that no other file or key is read.
bool CheckArguments(const wchar_t* manifestPath, const wchar_t* name, const PackageFileInfo* info,
                    DWORD* errorCode, const char* caller) {
  if (errorCode == nullptr) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"pdwErrorCode is NULL.");
    return false;
  }
  if (manifestPath == nullptr || name == nullptr || info == nullptr ||
      std::wcslen(manifestPath) > kManifestArgumentMax ||
      std::wcslen(name) > kManifestArgumentMax) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"Invalid Parameters.");
    *errorCode = MANIFEST_ERROR_INVALID_PARAMETERS;
    return false;
  }
  return true;
}

// Reads one value; a missing or empty one logs read number readNumber and
// sets 591.
bool ReadValue(const wchar_t* path, const wchar_t* section, const wchar_t* key, wchar_t* value,
               int readNumber, DWORD* errorCode, const char* caller) {
  if (ReadManifestValue(path, section, key, value, kValueSize) != 0) return true;
  VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"GetPrivateProfileString failed %d - errorcode(%d).",
              readNumber, ::GetLastError());
  *errorCode = MANIFEST_ERROR_READ_FAILED;
  return false;
}

// The name is joined to a local folder and a server URL: a name that leads
// elsewhere or opens a device is refused like a missing one.
bool CopyFileName(const wchar_t* value, PackageFileInfo* info, DWORD* errorCode,
                  const char* caller) {
  if (!CopyWide(info->fileName, MAX_PATH, value)) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"File name too long (%u characters).",
                static_cast<unsigned>(std::wcslen(value)));
    *errorCode = MANIFEST_ERROR_READ_FAILED;
    return false;
  }
  if (!IsPlainFileName(info->fileName)) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"File name is not a plain file name (%s).",
                info->fileName);
    info->fileName[0] = L'\0';
    *errorCode = MANIFEST_ERROR_READ_FAILED;
    return false;
  }
  // Every file these manifests name is a program that is started: a name of
  // another kind, or one that would replace or delete a file of the suite,
  // is refused as well.
  if (!IsManifestProgramName(info->fileName)) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR,
                L"File name is no program name or names a file of the suite (%s).", info->fileName);
    info->fileName[0] = L'\0';
    *errorCode = MANIFEST_ERROR_READ_FAILED;
    return false;
  }
  return true;
}

}  // namespace

BOOL GetServicePackName(const wchar_t* manifestPath, const wchar_t* itemName, PackageFileInfo* info,
                        DWORD* errorCode) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (!CheckArguments(manifestPath, itemName, info, errorCode, __func__)) return FALSE;

  wchar_t value[kValueSize] = {};
  if (!ReadValue(manifestPath, L"download", itemName, value, 1, errorCode, __func__) ||
      !CopyFileName(value, info, errorCode, __func__)) {
    return FALSE;
  }
  if (!ReadValue(manifestPath, L"filelength", itemName, value, 2, errorCode, __func__)) {
    return FALSE;
  }
  ParseHex8(value, &info->fileLength);
  if (!ReadValue(manifestPath, L"checksum1", itemName, value, 3, errorCode, __func__)) {
    return FALSE;
  }
  ParseHex8(value, &info->crc32);
  if (!ReadValue(manifestPath, L"checksum2", itemName, value, 4, errorCode, __func__)) {
    return FALSE;
  }
  CopyMD5Text(value, info->md5Text);
  ReadSha256Value(manifestPath, L"sha256", itemName, &info->sha256, __func__);
  return TRUE;
}

BOOL GetServicePackInfoEx(const wchar_t* manifestPath, const wchar_t* sectionName,
                          PackageFileInfo* info, DWORD* errorCode) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (!CheckArguments(manifestPath, sectionName, info, errorCode, __func__)) return FALSE;

  if (_wcsicmp(sectionName, L"config") == 0) {
    CopyWide(info->fileName, MAX_PATH, L"clagnt.dat");
    return TRUE;
  }

  wchar_t value[kValueSize] = {};
  if (!ReadValue(manifestPath, sectionName, L"filename", value, 1, errorCode, __func__) ||
      !CopyFileName(value, info, errorCode, __func__)) {
    return FALSE;
  }
  if (!ReadValue(manifestPath, sectionName, L"filelength", value, 2, errorCode, __func__)) {
    return FALSE;
  }
  info->fileLength = ParseDecimalLength(value);
  if (!ReadValue(manifestPath, sectionName, L"checksum", value, 4, errorCode, __func__)) {
    return FALSE;
  }
  CopyMD5Text(value, info->md5Text);
  ReadSha256Value(manifestPath, sectionName, L"sha256", &info->sha256, __func__);
  return TRUE;
}
