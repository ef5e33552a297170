/*
 * Deletes what a failed download left in the download folder, one file at a time. A file is
 * deleted only when its path names an existing file that is not a folder, and a failed delete is
 * logged. Nothing is returned, so a caller cannot tell whether any file was removed.
 */
#include "agent/upgrade/agent_package_cleanup.h"

#include <string>

#include "platform/plain_file_name.h"
#include "run/log/log.h"

namespace {

const char kLogFunction[] = "DownloadAndInstallCA";

void DeleteExistingFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return;
  }
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!::DeleteFileW(path.c_str())) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"DeleteFile (%s) failed - Error Code (%d).",
                path.c_str(), static_cast<int>(::GetLastError()));
  }
}

}  // namespace

void CleanUpAgentPackages(const wchar_t* downloadFolder, const AgentPackageTable& table,
                          int lastIndex, const wchar_t* manifestPath) {
  if (downloadFolder != nullptr && downloadFolder[0] != L'\0') {
    // A lastIndex past the table is clamped: 5 becomes 2. A negative lastIndex runs no pass at
    // all.
    if (lastIndex >= kAgentPackageCount) lastIndex = kAgentPackageCount - 1;
    for (int index = lastIndex; index >= 0; --index) {
      const wchar_t* name = table.packages[index].info.fileName;
      if (IsPlainFileName(name)) DeleteExistingFile(std::wstring(downloadFolder) + name);
    }
  }
  if (manifestPath != nullptr && manifestPath[0] != L'\0') DeleteExistingFile(manifestPath);
}
