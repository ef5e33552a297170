#include "process/security/create_path.h"

#include <windows.h>

#include "platform/file_paths.h"
#include "platform/wide_string.h"
#include "run/log/log.h"

bool CreatePath(const wchar_t* path) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  wchar_t parts[MAX_PATH];
  if (path == nullptr || !CopyWide(parts, MAX_PATH, path) || !AppendBackslash(parts, MAX_PATH)) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }

  // Walk the parts, growing the path by one part and a backslash each time.
  wchar_t growing[MAX_PATH] = {};
  size_t length = 0;
  for (const wchar_t* part = parts; *part != L'\0'; ++part) {
    growing[length++] = *part;  // parts and growing are the same length at most
    growing[length] = L'\0';
    if (*part != L'\\') continue;
    if (!PathExists(growing) && !::CreateDirectoryW(growing, nullptr)) {
      LOG_ERROR(L"CreateDirectory failed - errorcode(%d).", static_cast<int>(::GetLastError()));
      return false;
    }
  }

  if (!PathExists(path)) {
    LOG_ERROR(L"creating (%s) path failed - errorcode(%d)", path,
              static_cast<int>(::GetLastError()));
    return false;
  }
  LOG_INFO(L"(%s) path created successfully", path);
  return true;
}
