// The agent's folders, from section "FOLDERS" of config\agent.ini. A key that
// is absent gives the default below; a key that is present but empty makes
// the getter fail (so an operator can force a failure path).
//
//   key              getter                          default
//   resultdir        GetModulePathW                  the DLL folder
//   rootdir          GetClientAgentRootDir           the DLL folder
//   tempdir          GetClientAgentTempDir           the DLL folder + "AgentTemp\"
//   allusersprofile  GetNorvaleAllUsersProfilePath   none: absent fails
//
// rootdir, tempdir and allusersprofile are returned with a trailing
// backslash; resultdir exactly as configured. The temp folder is created when
// it does not exist yet (its parent must exist).
#include <windows.h>

#include <string>

#include "../common/export_guard.h"
#include "../common/ini_value.h"
#include "../common/module_config.h"
#include "agent_files.h"
#include "platform/wide_string.h"
#include "vexamisc.h"

namespace {

const wchar_t kFoldersSection[] = L"FOLDERS";

enum class Default { kModuleFolder, kAgentTemp, kNone };

bool ReadFolder(const wchar_t* key, Default fallback, std::wstring* folder) {
  std::wstring ini;
  if (!GetAgentIniPath(&ini)) return false;
  if (ReadIniText(ini, kFoldersSection, key, folder)) {
    if (folder->empty()) {
      ::SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    return true;
  }
  if (fallback == Default::kNone) {
    ::SetLastError(ERROR_NOT_FOUND);
    return false;
  }
  if (!GetOwnModuleFolder(folder)) return false;
  if (fallback == Default::kAgentTemp) *folder += L"AgentTemp\\";
  return true;
}

unsigned char CopyOut(const std::wstring& folder, bool addBackslash, wchar_t* path,
                      DWORD capacity) {
  if (!CopyWide(path, capacity, folder.c_str()) ||
      (addBackslash && !AppendBackslash(path, capacity))) {
    if (path != nullptr && capacity > 0) path[0] = L'\0';
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return 1;
}

bool CheckOut(wchar_t* path, DWORD capacity) {
  if (path == nullptr || capacity == 0) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  path[0] = L'\0';
  return true;
}

}  // namespace

unsigned char __cdecl GetModulePathW(wchar_t* path) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring folder;
    if (!CheckOut(path, MAX_PATH) || !ReadFolder(L"resultdir", Default::kModuleFolder, &folder)) {
      return 0;
    }
    return CopyOut(folder, false, path, MAX_PATH);
  });
}

unsigned char __cdecl GetClientAgentRootDir(wchar_t* path, DWORD capacity) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring folder;
    if (!CheckOut(path, capacity) || !ReadFolder(L"rootdir", Default::kModuleFolder, &folder)) {
      return 0;
    }
    return CopyOut(folder, true, path, capacity);
  });
}

unsigned char __cdecl GetClientAgentTempDir(wchar_t* path, DWORD capacity) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring folder;
    if (!CheckOut(path, capacity) || !ReadFolder(L"tempdir", Default::kAgentTemp, &folder)) {
      return 0;
    }
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return 0;
    }
    return CopyOut(folder, true, path, capacity);
  });
}

unsigned char __cdecl GetNorvaleAllUsersProfilePath(wchar_t* path, DWORD capacity) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring folder;
    if (!CheckOut(path, capacity) || !ReadFolder(L"allusersprofile", Default::kNone, &folder)) {
      return 0;
    }
    return CopyOut(folder, true, path, capacity);
  });
}
