/*
 * Records in the reboot marker file whether the prompt has been shown, as a 4-byte flag at
 * kPromptShownOffset that reads 1 once shown. The first call on a marker finds no 1, writes it and
 * returns false. Later calls on the same marker find the 1 and return true.
 */
#include "reboot/reboot_prompt_flag.h"

#include <cerrno>
#include <cstdio>

#include "platform/scoped_types.h"
#include "reboot/reboot_marker.h"
#include "run/log/log.h"

namespace {

constexpr DWORD kPromptShown = 1;

bool SeekToFlag(FILE* file) {
  return std::fseek(file, kPromptShownOffset, SEEK_SET) == 0 &&
         std::ftell(file) == kPromptShownOffset;
}

}  // namespace

bool IsRebootPromptAlreadyShown() {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  wchar_t markerPath[MAX_PATH] = {};
  if (!GetRebootMarkerPath(markerPath)) {
    LOG_ERROR(L"GetModulePath failed.");
    return false;
  }
  ScopedCrtFile marker(_wfopen(markerPath, L"r+b"));
  if (!marker) {
    LOG_ERROR(L"_open(%s) failed - Error Code (%d).", markerPath, errno);
    return false;
  }
  if (!SeekToFlag(marker.get())) {
    LOG_ERROR(L"_lseek failed - Error Code (%d).", errno);
    LOG_ERROR(L"Reboot not required. Exit.");
    return false;
  }
  DWORD flag = 0;
  // A short read, such as on a marker that ends at the offset, counts as flag 0, so the prompt is
  // treated as not yet shown.
  if (std::fread(&flag, 1, sizeof(flag), marker.get()) != sizeof(flag)) flag = 0;
  if (flag == kPromptShown) {
    LOG_INFO(L"Reboot prompt already shown. Exit.");
    return true;
  }
  flag = kPromptShown;
  // The read moved the position, so the file is sought again before writing; C also needs a
  // positioning call between a read and a write on an update stream. A failed write is only
  // logged, and the caller still gets false.
  if (!SeekToFlag(marker.get()) ||
      std::fwrite(&flag, 1, sizeof(flag), marker.get()) != sizeof(flag) ||
      std::fflush(marker.get()) != 0) {
    LOG_ERROR(L"_write failed - Error Code (%d).", errno);
  }
  return false;
}
