/*
 * Keeps the error-number INI beside the running module. It can write a decimal value under a
 * section and key, or delete the whole file.
 */
#include "product/records/error_number_ini.h"

#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/wide_format.h"
#include "run/log/log.h"

const wchar_t kErrorNumberIniName[] = L"vexabldn.ini";

namespace {

// Builds the module's folder joined with the INI name, within MAX_PATH characters.
bool GetErrorNumberIniPath(wchar_t* path) {
  wchar_t folder[MAX_PATH] = {};
  if (!GetModulePath(folder)) {
    LOG_ERROR(L"GetModulePath failed.");
    return false;
  }
  if (!JoinPath(path, MAX_PATH, folder, kErrorNumberIniName)) {
    LOG_ERROR(L"Path too long (%s).", folder);
    return false;
  }
  return true;
}

}  // namespace

void WriteErrorNo(const wchar_t* section, const wchar_t* key, DWORD value) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (section == nullptr || key == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return;
  }
  wchar_t path[MAX_PATH] = {};
  if (!GetErrorNumberIniPath(path)) return;
  LOG_INFO(L"Path (%s).", path);
  wchar_t text[16] = {};
  // The value is written as a signed int, so numbers above 0x7FFFFFFF come out negative; for
  // example 4294967295 is written as "-1". Sixteen characters hold even "-2147483648".
  FormatWide(text, 16, L"%d", static_cast<int>(value));
  if (!::WritePrivateProfileStringW(section, key, text, path)) {
    LOG_ERROR(L"WritePrivateProfileString failed - errorcode(%d).",
              static_cast<int>(::GetLastError()));
  }
}

void DeleteErrorINIFile() {
  LOG_INFO(L"Delete file start.");
  wchar_t path[MAX_PATH] = {};
  if (!GetErrorNumberIniPath(path)) return;
  // A file that does not exist is not treated as an error.
  if (PathExists(path) && !::DeleteFileW(path)) {
    LOG_ERROR(L"DeleteFile failed - errorcode(%d).", static_cast<int>(::GetLastError()));
  }
  LOG_INFO(L"Delete file end.");
}
