#include "integrity/build_manifest.h"

#include <cwchar>

#include "integrity/manifest_values.h"
#include "platform/os_version.h"
#include "platform/plain_file_name.h"
#include "platform/wide_string.h"
#include "run/log/log.h"

namespace {

const wchar_t* ComponentSection(BOOL clientAgent) {
  bool is64Bit = Is64BitOS();
  if (clientAgent) return is64Bit ? L"CLAGNT64" : L"CLAGNT32";
  return is64Bit ? L"CVAV64" : L"CVAV32";
}

}  // namespace

BOOL GetBuildInfo(BOOL clientAgent, const wchar_t* manifestPath, BuildFileInfo* info) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (manifestPath == nullptr || info == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return FALSE;
  }
  if (!IsNTPlatform()) {
    LOG_ERROR(L"Not a NT based system");
    return FALSE;
  }
  const wchar_t* section = ComponentSection(clientAgent);

  // Room beyond the record's field, so that a longer name is seen and
  // refused instead of being cut to a different name.
  wchar_t value[2 * MAX_PATH] = {};
  if (ReadManifestValue(manifestPath, section, L"filename", value, 2 * MAX_PATH) == 0) {
    LOG_ERROR(L"GetPrivateProfileString (%s) failed - Error Code (%d).", L"filename",
              ::GetLastError());
    return FALSE;
  }
  if (!CopyWide(info->fileName, MAX_PATH, value)) {
    LOG_ERROR(L"File name too long (%u characters).", static_cast<unsigned>(std::wcslen(value)));
    return FALSE;
  }
  // The name is joined to the build folder and the server URL: a name that
  // leads elsewhere or opens a device is refused, never used.
  if (!IsPlainFileName(info->fileName)) {
    LOG_ERROR(L"File name is not a plain file name (%s).", info->fileName);
    info->fileName[0] = L'\0';
    return FALSE;
  }
  // The file is a setup the program starts: a name of another kind, or one
  // that would replace or delete a file of the suite, is refused as well.
  if (!IsManifestProgramName(info->fileName)) {
    LOG_ERROR(L"File name is no program name or names a file of the suite (%s).", info->fileName);
    info->fileName[0] = L'\0';
    return FALSE;
  }
  if (ReadManifestValue(manifestPath, section, L"filelength", value, MAX_PATH) == 0) {
    LOG_ERROR(L"GetPrivateProfileString (%s) failed - Error Code (%d).", L"filelength",
              ::GetLastError());
    return FALSE;
  }
  info->fileLength = ParseDecimalLength(value);
  if (ReadManifestValue(manifestPath, section, L"checksum", value, MAX_PATH) == 0) {
    LOG_ERROR(L"GetPrivateProfileString (%s) failed - Error Code (%d).", L"checksum",
              ::GetLastError());
    return FALSE;
  }
  CopyMD5Text(value, info->md5Text);
  ReadSha256Value(manifestPath, section, L"sha256", &info->sha256, __func__);

  LOG_INFO(L"Filename (%s), Filelength (%u), MD5 (%S)", info->fileName, info->fileLength,
           info->md5Text);
  return TRUE;
}

bool IsAltDownloadLocationAllowed(const wchar_t* manifestPath) {
  if (manifestPath == nullptr) return false;
  return ::GetPrivateProfileIntW(L"UA_DATA_SECTION", L"UA_USE_ALT_DOWN_LOC", 0, manifestPath) == 1;
}
