/*
 * Reads the log's size limit and level mask from one section of config\vexaconf.ini under the
 * program folder. A missing key takes its default, and a key present but empty takes its
 * valueWhenEmpty: error and warn are on when their key is empty and off when it is missing.
 */
#include <cwchar>

#include "platform/module_path.h"
#include "platform/file_paths.h"
#include "platform/wide_string.h"
#include "run/log/log.h"

namespace {

const wchar_t kLogSection[] = L"ADMIN_CONSOLE_CLIENT_AGENT_LOG_SECTION";

struct LevelKey {
  const wchar_t* key;
  const wchar_t* valueWhenEmpty;  // a present but empty key reads as this
  DWORD bit;
};

// Read in this order; an empty error or warn key switches its level on.
const LevelKey kLevelKeys[] = {
    {L"logtracelevel_error", L"1", LOG_LEVEL_ERROR},
    {L"logtracelevel_warn", L"1", LOG_LEVEL_WARN},
    {L"logtracelevel_debug", L"0", LOG_LEVEL_DEBUG},
    {L"logtracelevel_info", L"0", LOG_LEVEL_INFO},
};

void ReadValue(const wchar_t* iniPath, const wchar_t* key, const wchar_t* defaultValue,
               const wchar_t* valueWhenEmpty, wchar_t (&value)[MAX_PATH]) {
  ::GetPrivateProfileStringW(kLogSection, key, defaultValue, value, MAX_PATH, iniPath);
  // GetPrivateProfileStringW gives the default only for a missing key, so a key like
  // "logtracelevel_error=" arrives empty and is filled here, reading as "1".
  if (value[0] == L'\0') CopyWide(value, MAX_PATH, valueWhenEmpty);
}

}  // namespace

BOOL ReadLogConfig(DWORD* levelMask, DWORD* sizeLimit) {
  if (levelMask == nullptr || sizeLimit == nullptr) return FALSE;
  wchar_t iniPath[MAX_PATH] = {};
  if (!GetModulePath(iniPath)) return FALSE;
  if (!JoinPath(iniPath, MAX_PATH, iniPath, L"config\\vexaconf.ini")) return FALSE;

  wchar_t value[MAX_PATH] = {};
  ReadValue(iniPath, L"logfilesize", L"512000", L"512000", value);
  // Text that is not a number reads as 0, and a limit of 0 turns rotation off in AppendLine.
  DWORD size = static_cast<DWORD>(std::wcstoul(value, nullptr, 10));

  DWORD mask = 0;
  for (const LevelKey& level : kLevelKeys) {
    ReadValue(iniPath, level.key, L"0", level.valueWhenEmpty, value);
    // Only the exact text "1" sets a bit: "yes" or "2" leaves the level off.
    if (std::wcscmp(value, L"1") == 0) mask |= level.bit;
  }
  *levelMask = mask;
  *sizeLimit = size;
  return TRUE;
}
