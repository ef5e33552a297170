/*
 * Writes value as decimal text under the minorupgrade key of the config folder's advanced settings
 * file. It builds the path first, then makes one profile write, and logs and returns false at the
 * first step that fails.
 */
#include "agent/relay_minor/minor_upgrade_mark.h"

#include "platform/module_path.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "product/driver/download_timing.h"
#include "run/log/log.h"

namespace {
const wchar_t kMinorUpgradeKey[] = L"minorupgrade";
}  // namespace

bool SetMinorUpgradeInfo(DWORD value) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  wchar_t path[MAX_PATH] = {};
  if (!GetConfigFolderPath(path)) {
    LOG_ERROR(L"GetConfigFolderPath failed.");
    return false;
  }
  if (!AppendWide(path, MAX_PATH, kAdvancedSettingsFile)) {
    LOG_ERROR(L"Path too long (%s).", path);
    return false;
  }
  wchar_t text[16] = {};
  // Sixteen characters hold any int in decimal with its sign; a DWORD above INT_MAX goes through
  // the int cast, so 0xFFFFFFFF is written as "-1".
  FormatWide(text, 16, L"%d", static_cast<int>(value));
  if (!::WritePrivateProfileStringW(kAdvancedSettingsSection, kMinorUpgradeKey, text, path)) {
    LOG_ERROR(L"WritePrivateProfileString failed for KEY_MIN_UPG.");
    return false;
  }
  return true;
}
