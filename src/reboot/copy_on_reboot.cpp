/*
 * Queues a file's replacement or deletion for the next boot. On the NT family, MoveFileExW with
 * MOVEFILE_DELAY_UNTIL_REBOOT does the work. On the 9x family, the request goes into the "rename"
 * section of wininit.ini, which is found through the reboot system's Windows folder and created
 * empty when missing. Deletions on 9x go through DeleteFileOnReboot_9X, which rebuilds the whole
 * section with the new line first.
 */
#include "reboot/copy_on_reboot.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "platform/file_paths.h"
#include "platform/scoped_types.h"
#include "platform/wide_format.h"
#include "reboot/reboot_system.h"
#include "run/log/log.h"

namespace {

constexpr UINT kWindowsFolderSize = 512;
constexpr wchar_t kRenameSection[] = L"rename";

// Windows folder + "\wininit.ini" into path (kWindowsFolderSize characters).
bool GetWininitPath(LPWSTR path) {
  path[0] = L'\0';
  // The returned length is 0 on failure and, when the buffer is too small, the size needed, which
  // is at least the buffer size; both count as failure.
  const UINT length = CurrentRebootSystem().getWindowsDirectory(path, kWindowsFolderSize);
  if (length == 0 || length >= kWindowsFolderSize) {
    const DWORD error = length == 0 ? ::GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    LOG_ERROR(L"GetWindowsDirectory failed - Error Code (%d)", static_cast<int>(error));
    path[0] = L'\0';
    return false;
  }
  if (!JoinPath(path, kWindowsFolderSize, path, L"wininit.ini")) {
    LOG_ERROR(L"Path of wininit.ini does not fit %u characters.",
              static_cast<unsigned>(kWindowsFolderSize));
    return false;
  }
  return true;
}

bool CreateFileIfMissing(LPCWSTR path) {
  if (PathExists(path)) return true;
  LOG_INFO(L"wininit.ini file not found so creating it.");
  // Append mode creates an empty file without truncating one that appeared meanwhile, and the
  // scoped holder closes it at once.
  ScopedCrtFile file(_wfopen(path, L"ab"));
  if (!file) {
    LOG_ERROR(L"_open(%s) failed - Error Code (%d)", path, errno);
    return false;
  }
  return true;
}

}  // namespace

bool CopyOnReboot(LPCWSTR source, LPCWSTR target) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (source == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  if (target != nullptr) {
    LOG_INFO(L"Copying (%s) file into (%s).", source, target);
  } else {
    LOG_INFO(L"Deleting (%s) file.", source);
  }

  if (CurrentRebootSystem().isNTPlatform()) {
    LOG_INFO(L"OS is NT.");
    if (target != nullptr) {
      // A failed MoveFileExW is logged, but the function still returns true.
      if (!::MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT)) {
        LOG_ERROR(L"MoveFileEx failed - Error Code (%d)", static_cast<int>(::GetLastError()));
      }
      LOG_INFO(L"NT (%s) <- (%s)", target, source);
    } else {
      LOG_INFO(L"NT () <- (%s)", source);
      if (!::MoveFileExW(source, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        LOG_ERROR(L"MoveFileEx failed - Error Code (%d)", static_cast<int>(::GetLastError()));
      }
    }
    return true;
  }

  LOG_INFO(L"OS is 9x.");
  wchar_t wininit[kWindowsFolderSize] = {};
  if (!GetWininitPath(wininit) || !CreateFileIfMissing(wininit)) {
    return false;
  }
  if (target != nullptr) {
    // The 9x form is the line "target=source" in the rename section; a failed write is only
    // logged.
    if (!::WritePrivateProfileStringW(kRenameSection, target, source, wininit)) {
      LOG_ERROR(L"WritePrivateProfileString failed - Error Code (%d)",
                static_cast<int>(::GetLastError()));
    }
    LOG_INFO(L"9X (%s) <- (%s)", target, source);
  } else if (!DeleteFileOnReboot_9X(source)) {
    LOG_ERROR(L"9X deletion of (%s) not queued.", source);
    return false;
  } else {
    LOG_INFO(L"9X () <- (%s).", source);
  }
  return true;
}

bool DeleteFileOnReboot_9X(LPCWSTR path) {
  LOG_INFO(L"start.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L" end.");
  if (path == nullptr || path[0] == L'\0') {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  if (CurrentRebootSystem().isNTPlatform()) {
    LOG_INFO(L"OS is not 9x.");
    return true;
  }
  wchar_t wininit[kWindowsFolderSize] = {};
  if (!GetWininitPath(wininit) || !CreateFileIfMissing(wininit)) {
    LOG_ERROR(L" creating wininit.ini file failed.");
    return false;
  }

  // The new line goes first; it must fit with the two terminators.
  std::vector<wchar_t> newSection(kRenameSectionSize, L'\0');
  const int lineLength = FormatWide(newSection.data(), kRenameSectionSize, L"NUL=%s", path);
  // The line needs its own terminator plus the section's final one. For example, "NUL=C:\A.TMP" is
  // 12 characters and needs 14 of the 20000.
  if (lineLength < 0 || static_cast<DWORD>(lineLength) + 2 > kRenameSectionSize) {
    LOG_ERROR(L"rename section cannot hold the line for (%s).", path);
    return false;
  }
  // used counts the characters taken so far, terminator included: 13 in that example.
  DWORD used = static_cast<DWORD>(lineLength) + 1;

  // The old lines follow, whole, as many as fit; the rest is dropped from the
  // end. A section that filled the read buffer came back cut: its last line
  // may be a piece and is dropped too, since a cut line would rename or
  // delete the wrong file at the next boot.
  std::vector<wchar_t> oldSection(kRenameSectionSize, L'\0');
  const DWORD oldLength =
      ::GetPrivateProfileSectionW(kRenameSection, oldSection.data(), kRenameSectionSize, wininit);
  // When the buffer is too small, the call returns its size minus two, so a return this large
  // marks a cut section.
  const bool cut = oldLength >= kRenameSectionSize - 2;
  DWORD dropped = 0;
  for (DWORD start = 0; start < oldLength;) {
    const DWORD length = static_cast<DWORD>(std::wcslen(oldSection.data() + start));
    // A line is the last one when its terminator reaches the returned length.
    const bool last = start + length + 1 >= oldLength;
    // An empty string is the section's closing terminator.
    if (length == 0) break;
    // A line of length L fits when used + L + 2 ≤ 20000, leaving room for its terminator and the
    // final one. Otherwise it is dropped, but later, shorter lines may still fit.
    if ((last && cut) || used + length + 1 + 1 > kRenameSectionSize) {
      ++dropped;
    } else {
      std::wmemcpy(newSection.data() + used, oldSection.data() + start, length + 1);
      used += length + 1;
    }
    start += length + 1;
  }
  // used is at most 19999 here, so this closing terminator stays inside the buffer.
  newSection[used] = L'\0';
  if (dropped > 0) LOG_ERROR(L"rename section full: (%lu) queued lines dropped.", dropped);
  if (!::WritePrivateProfileSectionW(kRenameSection, newSection.data(), wininit)) {
    LOG_ERROR(L"WritePrivateProfileSection failed - Error Code (%d)",
              static_cast<int>(::GetLastError()));
    return false;
  }
  return true;
}
