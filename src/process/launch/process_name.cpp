#include "process/launch/process_name.h"

#include <tlhelp32.h>

#include <cstring>

#include "platform/scoped_types.h"
#include "run/log/log.h"

namespace {

enum class SearchResult { kSnapshotFailed, kNotFound, kFound };

// Walks the process list after its first entry and stops at the first entry
// with imageName. Logs under the caller's name.
SearchResult FindProcessByName(const char* caller, LPCWSTR imageName, DWORD* processId) {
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
    if (::lstrcmpiW(entry.szExeFile, imageName) == 0) {
      *processId = entry.th32ProcessID;
      return SearchResult::kFound;
    }
  }
  return SearchResult::kNotFound;
}

}  // namespace

bool IsProcessRunning(LPCWSTR imageName) {
  if (imageName == nullptr) {
    LOG_ERROR(L"NULL parameter found.");
    return false;
  }
  DWORD processId = 0;
  switch (FindProcessByName(__func__, imageName, &processId)) {
    case SearchResult::kSnapshotFailed:
      return false;
    case SearchResult::kFound:
      LOG_INFO(L"Process (%s) is running. Exit.", imageName);
      return true;
    default:
      LOG_INFO(L"Exit. (process (%s) not running).", imageName);
      return false;
  }
}

void WaitForRunningProcessToExit(LPCWSTR imageName) {
  if (imageName == nullptr) {
    LOG_ERROR(L"NULL parameter found.");
    return;
  }
  DWORD processId = 0;
  SearchResult found = FindProcessByName(__func__, imageName, &processId);
  if (found == SearchResult::kSnapshotFailed) return;
  if (found == SearchResult::kNotFound) {
    LOG_INFO(L"End (process not running).");
    return;
  }
  LOG_INFO(L"Process (%s) is running", imageName);
  // Waiting needs SYNCHRONIZE only; PROCESS_ALL_ACCESS of newer headers is
  // refused by older systems.
  ScopedHandle process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
  if (!process) {
    LOG_ERROR(L"OpenProcess failed (ErrCode -> %u)", ::GetLastError());
    return;
  }
  LOG_INFO(L"Waiting for process (%s) to exit.", imageName);
  if (::WaitForSingleObject(process.get(), INFINITE) == WAIT_OBJECT_0) {
    LOG_INFO(L"Process (%s) exits. Wait successful.", imageName);
  } else {
    LOG_ERROR(L"Wait failed.");
  }
}
