/*
 * Locates the installation result file and decides whether the current setup run wrote it.
 * NoteResultFileState is called before the setup starts and records the path, whether the file
 * exists, its last-write time, its size and the time of the note. IsResultFileWrittenSince later
 * compares the opened file's handle information against that record. LocateInstallationResultFile
 * supplies the path to both, using the registered client agent folder or, failing that, the parent
 * of the system folder.
 */
#include "product/installer/installation_result_file.h"

#include <cstring>
#include <cwchar>

#include "platform/file_paths.h"
#include "product/installer/installer_run.h"
#include "product/location/registered_folders.h"
#include "run/log/log.h"

namespace {

// folder, of kResultFilePathSize characters, is handed to GetCVClientAgentPath; the assert ties
// that size to kRegisteredFolderSize.
static_assert(kRegisteredFolderSize == kResultFilePathSize, "the agent folder fills the path");

enum class FileLook { kAbsent, kPresent, kUnknown };

FileLook LookAt(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  if (::GetFileAttributesExW(path, GetFileExInfoStandard, data)) return FileLook::kPresent;
  DWORD error = ::GetLastError();
  // Only "file not found" or "path not found" counts as absent. Any other failure, such as denied
  // access, is kUnknown, so it never passes for an absent file.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileLook::kAbsent;
  LOG_WARN(L"GetFileAttributesEx (%s) failed - errorcode(%lu).", path,
           static_cast<unsigned long>(error));
  return FileLook::kUnknown;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

}  // namespace

bool LocateInstallationResultFile(wchar_t* path, DWORD* error) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  path[0] = L'\0';
  wchar_t folder[kResultFilePathSize] = {};
  if (!GetCVClientAgentPath(folder)) {
    LOG_ERROR(L"GetCVClientAgentPath failed.");
    LOG_INFO(L"calling GetSystemDirectory.");
    UINT length = ::GetSystemDirectoryW(folder, kResultFilePathSize);
    // A return of the buffer size or more is the size the folder needs, so it fails just as 0
    // does.
    if (length == 0 || length >= kResultFilePathSize) {
      LOG_ERROR(
          L"GetSystemDirectory also failed. - errorcode(%lu).",
          static_cast<unsigned long>(length == 0 ? ::GetLastError() : ERROR_INSUFFICIENT_BUFFER));
      *error = INSTALLER_RESULT_FOLDER_UNKNOWN;
      return false;
    }
    LOG_INFO(L"GetSystemDirectory successful.");
    // Cutting after the last backslash turns C:\Windows\system32 into C:\Windows\.
    wchar_t* lastBackslash = std::wcsrchr(folder, L'\\');
    if (lastBackslash != nullptr) lastBackslash[1] = L'\0';
  }
  if (!JoinPath(path, kResultFilePathSize, folder, kInstallationResultFile)) {
    LOG_ERROR(L"Result file path in (%s) does not fit %u characters.", folder,
              static_cast<unsigned>(kResultFilePathSize));
    *error = INSTALLER_RESULT_FOLDER_UNKNOWN;
    return false;
  }
  return true;
}

void NoteResultFileState(ResultFileState* state) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // Zeroed first, so a file that cannot be located leaves path empty and known false.
  // IsResultFileWrittenSince then falls back to the time comparison.
  std::memset(state, 0, sizeof *state);
  DWORD error = 0;
  if (LocateInstallationResultFile(state->path, &error)) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Zeroed so that an absent or unexamined file records a zero time and size.
    std::memset(&data, 0, sizeof data);
    FileLook look = LookAt(state->path, &data);
    state->known = look != FileLook::kUnknown;
    state->present = look == FileLook::kPresent;
    state->lastWrite = data.ftLastWriteTime;
    state->size.LowPart = data.nFileSizeLow;
    state->size.HighPart = data.nFileSizeHigh;
    LOG_INFO(L"Installation result file (%s) before the installation: %s.", state->path,
             !state->known ? L"unknown" : (state->present ? L"present" : L"absent"));
  }
  ::GetSystemTimeAsFileTime(&state->noted);
}

bool IsResultFileWrittenSince(const ResultFileState& before, const wchar_t* path, HANDLE file) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  BY_HANDLE_FILE_INFORMATION now;
  std::memset(&now, 0, sizeof now);
  if (!::GetFileInformationByHandle(file, &now)) {
    LOG_ERROR(L"GetFileInformationByHandle (%s) failed - errorcode(%lu).", path,
              static_cast<unsigned long>(::GetLastError()));
    return false;
  }
  bool written = false;
  // The exact comparison is used only when the earlier look succeeded on the same path. For
  // example, a file present before with 40 bytes and 42 now counts as written even with an
  // unchanged time.
  if (before.known && std::wcscmp(before.path, path) == 0) {
    written = !before.present || !SameTime(before.lastWrite, now.ftLastWriteTime) ||
              before.size.LowPart != now.nFileSizeLow || before.size.HighPart != now.nFileSizeHigh;
  } else {
    // Otherwise only a last-write time strictly after the note counts; an equal time counts as not
    // written.
    written = ::CompareFileTime(&now.ftLastWriteTime, &before.noted) > 0;
  }
  return written;
}
