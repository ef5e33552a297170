/*
 * Checks a snooze time returned by the consent prompt against the configured list.
 * GetClientSnoozeTimers reads the raw comma-separated text from vexaadv.ini. IsListedSnoozeTime
 * walks its pieces, and ParseSnoozeMinutes validates each one. VerifySnoozeTime joins them and
 * falls back to kDefaultSnoozeTimes when nothing is configured.
 */
#include "agent/consent/snooze_times.h"

#include "platform/module_path.h"
#include "platform/wide_string.h"
#include "run/log/log.h"

const wchar_t kDefaultSnoozeTimes[] = L"60,120,180,240";

namespace {

// Size in characters; GetPrivateProfileStringW cuts a longer value, so at most 1039 characters
// arrive.
constexpr DWORD kSnoozeTextSize = 1040;
const wchar_t kAdvancedSection[] = L"ADMIN_CONSOLE_CLIENT_AGENT_ADV_SECTION";
const wchar_t kSnoozeTimesKey[] = L"snoozetimes";

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// One piece of the list as a snooze time; false when it is none.
bool ParseSnoozeMinutes(const std::wstring& piece, DWORD* minutes) {
  size_t begin = 0;
  size_t end = piece.size();
  while (begin < end && IsBlank(piece[begin])) ++begin;
  while (end > begin && IsBlank(piece[end - 1])) --end;
  // A piece of only blanks, or an empty one between two commas, is no snooze time.
  if (begin == end) return false;
  DWORD value = 0;
  for (size_t i = begin; i < end; ++i) {
    if (piece[i] < L'0' || piece[i] > L'9') return false;
    value = value * 10 + static_cast<DWORD>(piece[i] - L'0');
    // Checking after each digit keeps the sum from overflowing, since kMaxSnoozeMinutes times 10
    // plus 9 still fits a DWORD. Example: "99999" is refused at its fifth digit.
    if (value > kMaxSnoozeMinutes) return false;
  }
  // "0" and "00" parse but are refused.
  if (value == 0) return false;
  *minutes = value;
  return true;
}

}  // namespace

bool GetClientSnoozeTimers(std::wstring* snoozeTimes) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (snoozeTimes == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  snoozeTimes->clear();
  wchar_t configFile[MAX_PATH] = {};
  if (!GetConfigFolderPath(configFile) || !AppendWide(configFile, MAX_PATH, L"vexaadv.ini")) {
    LOG_ERROR(L"GetConfigFilePath failed so returning false.");
    return false;
  }
  LOG_INFO(L"Config Path is %s", configFile);
  wchar_t text[kSnoozeTextSize] = {};
  // A missing key, section or file gives the empty default with last error 0.
  const DWORD length = ::GetPrivateProfileStringW(kAdvancedSection, kSnoozeTimesKey, L"", text,
                                                  kSnoozeTextSize, configFile);
  // Zero covers both a missing value and an empty one, and the text stays cleared.
  if (length == 0) {
    LOG_WARN(L"GetPrivateProfileStringW failed with error code %d", ::GetLastError());
    return false;
  }
  snoozeTimes->assign(text, length);
  return true;
}

bool IsListedSnoozeTime(const std::wstring& snoozeTimes, DWORD minutes) {
  size_t start = 0;
  for (;;) {
    const size_t comma = snoozeTimes.find(L',', start);
    const std::wstring piece =
        snoozeTimes.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    DWORD listed = 0;
    if (ParseSnoozeMinutes(piece, &listed) && listed == minutes) return true;
    if (comma == std::wstring::npos) return false;
    start = comma + 1;
  }
}

bool VerifySnoozeTime(DWORD minutes) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  std::wstring snoozeTimes;
  // The result is ignored because any failure leaves the text empty, which selects the default
  // list.
  GetClientSnoozeTimers(&snoozeTimes);
  if (snoozeTimes.empty()) {
    LOG_INFO(L"wstrSnoozeTime is empty so taking default snooze value as 60,120,180,240");
    snoozeTimes = kDefaultSnoozeTimes;
  }
  if (!IsListedSnoozeTime(snoozeTimes, minutes)) return false;
  LOG_INFO(L"Snooze time verification passed");
  return true;
}
