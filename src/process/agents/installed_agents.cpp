/*
 * Finds the installed client agent versions by enumerating the subkeys of App Paths and reading a
 * version from each name that contains the service executable stem. The 32-bit view is listed
 * first and, on a 64-bit Windows, the 64-bit view second. Both go into one list that keeps the
 * order found, holds each version once and stops at kMaxInstalledAgents. IsOldClientAgentInstalled
 * uses that list to pick the first entry older than a given version, and errors are the registry's
 * own codes.
 */
#include "process/agents/installed_agents.h"

#include <cwchar>
#include <cwctype>

#include "platform/os_version.h"
#include "platform/scoped_types.h"
#include "platform/wide_string.h"
#include "process/agents/agent_names.h"
#include "run/log/log.h"

namespace {

constexpr DWORD kKeyNameSize = MAX_PATH;
// Nine decimal digits stay below 4294967296, so wcstoul cannot overflow an unsigned long for any
// name that is accepted.
constexpr size_t kMaxVersionDigits = 9;

enum class NameResult { kNoAgent, kVersion, kTooLong };

void SetError(DWORD* error, DWORD value) {
  if (error != nullptr) *error = value;
}

// The subkey name cut at its first "." and in lower case, e.g. "vexasrvc760".
void NormalizeKeyName(const wchar_t* name, wchar_t* normalized) {
  CopyWide(normalized, kKeyNameSize, name);
  // Cutting at the first dot drops the extension, so "VexaSrvc760.EXE" becomes "vexasrvc760".
  wchar_t* dot = std::wcschr(normalized, L'.');
  if (dot != nullptr) *dot = L'\0';
  for (wchar_t* c = normalized; *c != L'\0'; ++c) *c = static_cast<wchar_t>(std::towlower(*c));
}

// The version a subkey name stands for: the decimal number n after
// "vexasrvc" is (n / 100, n % 100), no number is 3.0.
NameResult ParseAgentKeyName(const wchar_t* name, AgentVersion* version) {
  wchar_t normalized[kKeyNameSize] = {};
  NormalizeKeyName(name, normalized);
  // wcsstr finds the stem anywhere in the name, so text before the stem is allowed.
  const wchar_t* stem = std::wcsstr(normalized, kAgentServiceExeStem);
  if (stem == nullptr) return NameResult::kNoAgent;
  const wchar_t* digits = stem + std::wcslen(kAgentServiceExeStem);
  if (std::wcslen(digits) > kMaxVersionDigits) return NameResult::kTooLong;
  // wcstoul stops at the first non-digit, so "vexasrvc76x" reads 76 (0.76); a name with no digits
  // reads 0.
  unsigned long number = std::wcstoul(digits, nullptr, 10);
  // Zero stands for the bare stem of "vexasrvc.exe" and is read as 3.0; "vexasrvc0" and
  // "vexasrvc00" land here too.
  if (number == 0) {
    *version = AgentVersion{3, 0};
    return NameResult::kVersion;
  }
  // 25600 would give major 256, so it is skipped like a key of another program; 25599 gives
  // 255.99.
  if (number / 100 > 0xFF) return NameResult::kNoAgent;  // no major of one byte
  *version = AgentVersion{static_cast<BYTE>(number / 100), static_cast<BYTE>(number % 100)};
  return NameResult::kVersion;
}

bool IsListed(const InstalledAgentList& list, const AgentVersion& version) {
  for (BYTE i = 0; i < list.count; ++i) {
    if (list.versions[i].major == version.major && list.versions[i].minor == version.minor) {
      return true;
    }
  }
  return false;
}

// Adds the versions under App Paths in one registry view until the list is full.
bool ListView(REGSAM access, const wchar_t* viewName, InstalledAgentList* list, DWORD* error) {
  ScopedRegKey appPaths;
  LONG result = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, access, appPaths.address());
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"RegOpenKeyEx() Failed with error(%u).", static_cast<unsigned>(result));
    SetError(error, static_cast<DWORD>(result));
    return false;
  }
  // The loop ends at the end of the enumeration or as soon as the list is full; keys after that
  // point are not read.
  for (DWORD index = 0; list->count < kMaxInstalledAgents; ++index) {
    wchar_t name[kKeyNameSize] = {};
    // Reset on each round, because RegEnumKeyExW takes the capacity in and gives the name's length
    // back.
    DWORD nameLength = kKeyNameSize;
    result = ::RegEnumKeyExW(appPaths.get(), index, name, &nameLength, nullptr, nullptr, nullptr,
                             nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) {
      LOG_ERROR(L"RegEnumKeyEx() Failed with error(%u)", static_cast<unsigned>(result));
      SetError(error, static_cast<DWORD>(result));
      return false;
    }
    AgentVersion version = {};
    NameResult parsed = ParseAgentKeyName(name, &version);
    // Keys without the stem are skipped quietly, but a version text that is too long fails the
    // whole listing.
    if (parsed == NameResult::kNoAgent) continue;
    LOG_INFO(L"Key name found (%s) in (%s) registry branch", name, viewName);
    if (parsed == NameResult::kTooLong) {
      LOG_ERROR(L"Version text of key (%s) is too long.", name);
      SetError(error, ERROR_INVALID_DATA);
      return false;
    }
    // A version already listed is not added again, such as the same agent seen under both views.
    if (!IsListed(*list, version)) list->versions[list->count++] = version;
  }
  return true;
}

}  // namespace

bool IsClientAgentInstalled(InstalledAgentList* list, DWORD* error) {
  LOG_INFO(L"Started.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Finished.");
  SetError(error, ERROR_SUCCESS);
  if (list == nullptr) {
    LOG_ERROR(L"Invalid arguments.");
    SetError(error, ERROR_INVALID_PARAMETER);
    return false;
  }
  // The list starts empty; if a later step fails, it keeps whatever was found up to that point.
  list->count = 0;
  bool xpOrLater = false;
  // On XP and later the first pass names the 32-bit view outright; before XP, or when the version
  // cannot be told, it opens with no view flag.
  REGSAM firstAccess = KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_32KEY;
  if (!IsXPOrLater(&xpOrLater) || !xpOrLater) firstAccess = KEY_ENUMERATE_SUB_KEYS;
  if (!ListView(firstAccess, L"32-bit", list, error)) return false;
  // The 64-bit pass runs only while room is left; an error in it fails the call even though the
  // list already holds the 32-bit results.
  if (list->count < kMaxInstalledAgents && Is64BitOS() &&
      !ListView(KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_64KEY, L"64-bit", list, error)) {
    return false;
  }
  return true;
}

bool IsOldClientAgentInstalled(const AgentVersion* current, AgentVersion* oldVersion,
                               DWORD* error) {
  LOG_INFO(L"Started.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Finished.");
  SetError(error, ERROR_SUCCESS);
  if (current == nullptr || oldVersion == nullptr) {
    LOG_ERROR(L"Invalid arguments.");
    SetError(error, ERROR_INVALID_PARAMETER);
    return false;
  }
  InstalledAgentList list = {};
  DWORD listError = ERROR_SUCCESS;
  // A local code lets the failure be logged even when error is null.
  if (!IsClientAgentInstalled(&list, &listError)) {
    LOG_ERROR(L"IsClientAgentInstalled() Failed with error(%u).", listError);
    SetError(error, listError);
    return false;
  }
  // An empty list is reported as ERROR_NOT_FOUND, the same code used when no listed version is
  // older.
  if (list.count == 0) {
    LOG_ERROR(L"IsClientAgentInstalled() returns no version found.");
    SetError(error, ERROR_NOT_FOUND);
    return false;
  }
  for (BYTE i = 0; i < list.count; ++i) {
    // The list order decides: an older entry from the 32-bit view wins over one found later in the
    // 64-bit view.
    if (IsOlderAgentVersion(list.versions[i], *current)) {
      *oldVersion = list.versions[i];
      return true;
    }
  }
  SetError(error, ERROR_NOT_FOUND);
  return false;
}
