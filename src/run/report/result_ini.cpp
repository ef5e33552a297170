#include "run/report/result_ini.h"

#include "platform/file_paths.h"
#include "platform/scoped_types.h"
#include "platform/wide_string.h"
#include "run/log/log.h"
#include "vexamisc.h"

BOOL WriteInstallResultInIni(const wchar_t* value, const wchar_t* key, const wchar_t* fileName,
                             const wchar_t* eventName) {
  LOG_INFO(L"Start");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"End");
  // A missing event name is no argument error: the result is still written,
  // and the event that cannot be opened is only logged.
  if (value == nullptr || key == nullptr || fileName == nullptr) {
    LOG_ERROR(L"Invalid parameter.");
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  wchar_t iniPath[MAX_PATH] = {};
  if (!GetModulePathW(iniPath)) {
    LOG_ERROR(L"GetModulePathW failed.");
    return FALSE;
  }
  iniPath[MAX_PATH - 1] = L'\0';
  // An empty or relative folder would put the file in the Windows or the
  // current folder, where the agent never looks.
  if (!IsFullPath(iniPath)) {
    LOG_ERROR(L"GetModulePathW gave no full path (%s).", iniPath);
    ::SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  if (!JoinPath(iniPath, MAX_PATH, iniPath, fileName)) {
    LOG_ERROR(L"Result file path too long: %s", fileName);
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  if (!::WritePrivateProfileStringW(kResultSection, key, value, iniPath)) {
    LOG_ERROR(L"WritePrivateProfileStringW failed, Error:(%lu), Ini PAth: %s.", ::GetLastError(),
              iniPath);
    return FALSE;
  }
  ScopedHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName));
  if (!event) {
    LOG_ERROR(L"Open Event failed ( %s ) error (%lu)", eventName, ::GetLastError());
  } else if (!::SetEvent(event.get())) {
    LOG_ERROR(L"SetEvent failed ( %s ) error (%lu)", eventName, ::GetLastError());
  }
  return TRUE;
}
