#include "process/launch/process_name.h"

#include <sddl.h>
#include <tlhelp32.h>

#include <cstring>
#include <cwchar>
#include <utility>

#include "platform/scoped_types.h"
#include "process/security/admin_only_access.h"
#include "run/log/log.h"

namespace {

ReadProcessOwnersFn g_testReadOwners = nullptr;

constexpr DWORD kPathCapacity = 32768;

LPCWSTR FileNamePart(LPCWSTR path) {
  LPCWSTR slash = std::wcsrchr(path, L'\\');
  return slash != nullptr ? slash + 1 : path;
}

// The string SID of the user (TokenUser) or default owner (TokenOwner) of a
// token; returns a Win32 error.
DWORD ReadTokenSid(HANDLE token, TOKEN_INFORMATION_CLASS kind, std::wstring* text) {
  DWORD size = 0;
  if (!::GetTokenInformation(token, kind, nullptr, 0, &size) &&
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return ::GetLastError();
  }
  ScopedHeapMem buffer(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
  if (!::GetTokenInformation(token, kind, buffer.get(), size, &size)) return ::GetLastError();
  PSID sid = kind == TokenUser ? static_cast<TOKEN_USER*>(buffer.get())->User.Sid
                               : static_cast<TOKEN_OWNER*>(buffer.get())->Owner;
  wchar_t* sidText = nullptr;
  if (!::ConvertSidToStringSidW(sid, &sidText)) return ::GetLastError();
  ScopedLocalMem holder(sidText);
  *text = sidText;
  return ERROR_SUCCESS;
}

DWORD ReadOwnersFromToken(HANDLE process, std::wstring* user, std::wstring* owner) {
  ScopedHandle token;
  if (!::OpenProcessToken(process, TOKEN_QUERY, token.address())) return ::GetLastError();
  DWORD error = ReadTokenSid(token.get(), TokenUser, user);
  if (error != ERROR_SUCCESS) return error;
  return ReadTokenSid(token.get(), TokenOwner, owner);
}

bool IsTrustedSidText(const std::wstring& text) {
  PSID sid = nullptr;
  if (!::ConvertStringSidToSidW(text.c_str(), &sid)) return false;
  ScopedLocalMem holder(sid);
  DWORD error = ERROR_SUCCESS;
  return IsTrustedAccount(sid, &error);
}

// The full long name of path, for comparison; path as given when it cannot
// be had (a file that is gone keeps the name it was given).
std::wstring ComparablePath(LPCWSTR path) {
  std::wstring full(kPathCapacity, L'\0');
  DWORD length = ::GetFullPathNameW(path, kPathCapacity, &full[0], nullptr);
  if (length == 0 || length >= kPathCapacity) return path;
  full.resize(length);
  std::wstring longName(kPathCapacity, L'\0');
  length = ::GetLongPathNameW(full.c_str(), &longName[0], kPathCapacity);
  if (length == 0 || length >= kPathCapacity) return full;
  longName.resize(length);
  return longName;
}

// The full image path of an open process; false when it cannot be read.
bool ReadImagePath(HANDLE process, std::wstring* image) {
  image->assign(kPathCapacity, L'\0');
  DWORD size = kPathCapacity;
  if (!::QueryFullProcessImageNameW(process, 0, &(*image)[0], &size)) return false;
  image->resize(size);
  return true;
}

bool SamePath(const std::wstring& first, LPCWSTR second) {
  return ::lstrcmpiW(ComparablePath(first.c_str()).c_str(), ComparablePath(second).c_str()) == 0;
}

// The owners of an open process: true when its token's user or default
// owner is a trusted account; *error gets the error of a failed read.
bool HasTrustedOwner(HANDLE process, std::wstring* user, std::wstring* owner, DWORD* error) {
  ReadProcessOwnersFn read = g_testReadOwners != nullptr ? g_testReadOwners : ReadOwnersFromToken;
  *error = read(process, user, owner);
  if (*error != ERROR_SUCCESS) return false;
  return IsTrustedSidText(*user) || IsTrustedSidText(*owner);
}

// Whether parentId is a running instance of this program (its own image)
// run by a trusted account and started before the child: the message
// programs run with the logged-on user's own token, and only a process that
// can open this program's process may make itself its child.
bool StartedByThisProgram(DWORD parentId, HANDLE child) {
  wchar_t own[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  ScopedHandle parent(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parentId));
  if (!parent) return false;
  std::wstring image;
  std::wstring user;
  std::wstring owner;
  DWORD error = ERROR_SUCCESS;
  if (!ReadImagePath(parent.get(), &image) || !SamePath(image, own) ||
      !HasTrustedOwner(parent.get(), &user, &owner, &error)) {
    return false;
  }
  // A process id is used again: the parent must be older than the child.
  FILETIME parentTimes[4] = {};
  FILETIME childTimes[4] = {};
  if (!::GetProcessTimes(parent.get(), &parentTimes[0], &parentTimes[1], &parentTimes[2],
                         &parentTimes[3]) ||
      !::GetProcessTimes(child, &childTimes[0], &childTimes[1], &childTimes[2], &childTimes[3])) {
    return false;
  }
  return ::CompareFileTime(&parentTimes[0], &childTimes[0]) <= 0;
}

// Whether an open process runs imagePath under a trusted account, or was
// started by a running instance of this program. Logs under the caller's
// name why a process of that file name is not counted.
bool IsTrustedInstance(const char* caller, HANDLE process, const PROCESSENTRY32W& entry,
                       LPCWSTR imagePath) {
  const DWORD processId = entry.th32ProcessID;
  std::wstring image;
  if (!ReadImagePath(process, &image)) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR,
                L"QueryFullProcessImageName of process (%u) failed (ErrCode -> %u): not counted.",
                processId, ::GetLastError());
    return false;
  }
  if (!SamePath(image, imagePath)) {
    VEXA_LOG_AS(caller, LOG_LEVEL_WARN, L"Process (%u) runs (%s), not (%s): not counted.",
                processId, image.c_str(), imagePath);
    return false;
  }
  std::wstring user;
  std::wstring owner;
  DWORD error = ERROR_SUCCESS;
  if (HasTrustedOwner(process, &user, &owner, &error)) return true;
  if (StartedByThisProgram(entry.th32ParentProcessID, process)) {
    VEXA_LOG_AS(caller, LOG_LEVEL_INFO, L"Process (%u) (%s) was started by this program (%u).",
                processId, image.c_str(), entry.th32ParentProcessID);
    return true;
  }
  if (error != ERROR_SUCCESS) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR,
                L"Owner of process (%u) unreadable (ErrCode -> %u): not counted.", processId,
                error);
    return false;
  }
  VEXA_LOG_AS(caller, LOG_LEVEL_WARN,
              L"Process (%u) (%s) runs as (%s), owner (%s), no trusted account: not counted.",
              processId, image.c_str(), user.c_str(), owner.c_str());
  return false;
}

enum class SearchResult { kSnapshotFailed, kNotFound, kFound };

// Walks the process list after its first entry and stops at the first
// process that runs one of the paths under a trusted account: *process gets
// it open for waiting, *found the index of its path. Logs under the caller's
// name.
SearchResult FindTrustedProcess(const char* caller, const LPCWSTR* imagePaths, size_t count,
                                ScopedHandle* process, size_t* found) {
  ScopedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"CreateToolhelp32Snapshot failed (ErrCode -> %u)",
                ::GetLastError());
    return SearchResult::kSnapshotFailed;
  }
  PROCESSENTRY32W entry;
  std::memset(&entry, 0, sizeof(entry));
  entry.dwSize = sizeof(entry);
  if (!::Process32FirstW(snapshot.get(), &entry)) return SearchResult::kNotFound;
  VEXA_LOG_AS(caller, LOG_LEVEL_DEBUG, L"Process32First success.");
  while (::Process32NextW(snapshot.get(), &entry)) {
    for (size_t index = 0; index < count; ++index) {
      if (::lstrcmpiW(entry.szExeFile, FileNamePart(imagePaths[index])) != 0) continue;
      // Waiting needs SYNCHRONIZE, the image path and token the limited
      // query right; PROCESS_ALL_ACCESS of newer headers is refused by older
      // systems.
      ScopedHandle candidate(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                           entry.th32ProcessID));
      if (!candidate) {
        VEXA_LOG_AS(caller, LOG_LEVEL_ERROR,
                    L"OpenProcess of process (%u) failed (ErrCode -> %u): not counted.",
                    entry.th32ProcessID, ::GetLastError());
        continue;
      }
      if (!IsTrustedInstance(caller, candidate.get(), entry, imagePaths[index])) {
        continue;
      }
      *process = std::move(candidate);
      *found = index;
      return SearchResult::kFound;
    }
  }
  return SearchResult::kNotFound;
}

ProcessWaitResult WaitOnProcess(const char* caller, HANDLE process, LPCWSTR name, DWORD timeout) {
  VEXA_LOG_AS(caller, LOG_LEVEL_INFO, L"Waiting for process (%s) to exit.", name);
  switch (::WaitForSingleObject(process, timeout)) {
    case WAIT_OBJECT_0:
      VEXA_LOG_AS(caller, LOG_LEVEL_INFO, L"Process (%s) exits. Wait successful.", name);
      return ProcessWaitResult::kExited;
    case WAIT_TIMEOUT:
      VEXA_LOG_AS(caller, LOG_LEVEL_WARN,
                  L"Process (%s) still runs after %u ms (ErrCode -> %u): going on without it.",
                  name, timeout, static_cast<unsigned>(WAIT_TIMEOUT));
      return ProcessWaitResult::kTimedOut;
    default:
      VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"Wait failed (ErrCode -> %u).", ::GetLastError());
      return ProcessWaitResult::kFailed;
  }
}

}  // namespace

bool IsProcessRunning(LPCWSTR imagePath) {
  if (imagePath == nullptr) {
    LOG_ERROR(L"NULL parameter found.");
    return false;
  }
  ScopedHandle process;
  size_t found = 0;
  switch (FindTrustedProcess(__func__, &imagePath, 1, &process, &found)) {
    case SearchResult::kSnapshotFailed:
      return false;
    case SearchResult::kFound:
      LOG_INFO(L"Process (%s) is running. Exit.", imagePath);
      return true;
    default:
      LOG_INFO(L"Exit. (process (%s) not running).", imagePath);
      return false;
  }
}

ProcessWaitResult WaitForRunningProcessToExit(const LPCWSTR* imagePaths, size_t count,
                                              DWORD timeout) {
  if (imagePaths == nullptr || count == 0) {
    LOG_ERROR(L"NULL parameter found.");
    return ProcessWaitResult::kFailed;
  }
  for (size_t index = 0; index < count; ++index) {
    if (imagePaths[index] == nullptr) {
      LOG_ERROR(L"NULL parameter found.");
      return ProcessWaitResult::kFailed;
    }
  }
  ScopedHandle process;
  size_t found = 0;
  SearchResult search = FindTrustedProcess(__func__, imagePaths, count, &process, &found);
  if (search == SearchResult::kSnapshotFailed) return ProcessWaitResult::kFailed;
  if (search == SearchResult::kNotFound) {
    LOG_INFO(L"End (process not running).");
    return ProcessWaitResult::kNotRunning;
  }
  LOG_INFO(L"Process (%s) is running", imagePaths[found]);
  return WaitOnProcess(__func__, process.get(), FileNamePart(imagePaths[found]), timeout);
}

ProcessWaitResult WaitForStartedProcessToExit(HANDLE process, LPCWSTR name, DWORD timeout) {
  if (process == nullptr || name == nullptr) {
    LOG_ERROR(L"NULL parameter found.");
    return ProcessWaitResult::kFailed;
  }
  return WaitOnProcess(__func__, process, name, timeout);
}

ScopedProcessOwnersForTest::ScopedProcessOwnersForTest(ReadProcessOwnersFn read)
    : ScopedOverride(g_testReadOwners, read) {}
