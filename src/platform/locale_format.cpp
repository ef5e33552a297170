/*
 * Formats dates and times with a locale and pictures read from a resource library's string table.
 * SetResourceModuleFolder must come before the first format call. LoadLocaleResources then maps
 * vexres.dll from that folder as data, reads four strings and caches them in g_resources only
 * after all succeed. The format calls load on demand and pass the cached locale and chosen picture
 * to GetDateFormatW or GetTimeFormatW.
 */
#include "platform/locale_format.h"

#include <cwchar>

#include "platform/file_paths.h"
#include "platform/library_load.h"
#include "platform/scoped_types.h"
#include "platform/wide_string.h"

namespace {

constexpr UINT kIdDefaultDateFormat = 3098;
constexpr UINT kIdDefaultTimeFormat = 3099;
constexpr UINT kIdLocaleIdentifier = 3100;
constexpr UINT kIdDateMode = 3121;
constexpr int kTextSize = MAX_PATH;

struct LocaleResources {
  bool loaded = false;
  LCID locale = 0;
  DWORD dateMode = 0;
  wchar_t dateFormat[kTextSize] = {};
  wchar_t timeFormat[kTextSize] = {};
};

wchar_t g_moduleFolder[MAX_PATH] = {};
LocaleResources g_resources;

bool LoadText(HMODULE module, UINT id, wchar_t* text) {
  text[0] = L'\0';
  // LoadStringW returns the number of characters copied, so an absent or empty string counts as
  // failure; longer texts are cut to kTextSize - 1 characters.
  return ::LoadStringW(module, id, text, kTextSize) > 0;
}

// Leading decimal digits, as the resource texts hold them.
DWORD ParseDecimal(const wchar_t* text) {
  // wcstoul stops at the first non-digit, and text with no digits gives 0; "1033 en" gives 1033.
  return static_cast<DWORD>(std::wcstoul(text, nullptr, 10));
}

}  // namespace

void ResetLocaleResourcesForTest() {
  g_moduleFolder[0] = L'\0';
  g_resources = LocaleResources();
}

BOOL SetResourceModuleFolder(LPCWSTR folder) {
  if (folder == nullptr) {
    g_moduleFolder[0] = L'\0';
    return FALSE;
  }
  return CopyWide(g_moduleFolder, MAX_PATH, folder) ? TRUE : FALSE;
}

BOOL LoadLocaleResources() {
  if (g_resources.loaded) return TRUE;
  // Without a folder the module would be looked for along the search path.
  if (g_moduleFolder[0] == L'\0') return FALSE;
  wchar_t path[MAX_PATH] = {};
  if (!JoinPath(path, MAX_PATH, g_moduleFolder, L"vexres.dll")) {
    return FALSE;
  }
  // The formats are texts of its string table: no code of the module runs.
  ScopedLibrary module(LoadLibraryAsResources(path));
  if (!module) return FALSE;

  // Filled as a separate copy, so a partial read never reaches g_resources.
  LocaleResources loaded;
  wchar_t localeText[kTextSize];
  wchar_t dateModeText[kTextSize];
  if (!LoadText(module.get(), kIdLocaleIdentifier, localeText) ||
      !LoadText(module.get(), kIdDateMode, dateModeText) ||
      !LoadText(module.get(), kIdDefaultDateFormat, loaded.dateFormat) ||
      !LoadText(module.get(), kIdDefaultTimeFormat, loaded.timeFormat)) {
    return FALSE;
  }
  loaded.locale = static_cast<LCID>(ParseDecimal(localeText));
  // Zero means the text held no number, so the load is refused and tried again at the next call.
  if (loaded.locale == 0) return FALSE;
  loaded.dateMode = ParseDecimal(dateModeText);
  loaded.loaded = true;
  g_resources = loaded;
  return TRUE;
}

BOOL FormatLocalDate(const SYSTEMTIME* time, LPWSTR buffer, int size, LPCWSTR format,
                     LCTYPE localeInfoType) {
  // A zero size would make GetDateFormatW report the needed length instead.
  if (time == nullptr || buffer == nullptr || size <= 0) return FALSE;
  buffer[0] = L'\0';
  if (!LoadLocaleResources()) return FALSE;

  wchar_t localeFormat[kTextSize] = {};
  const wchar_t* picture;
  // The resource date format applies only with no localeInfoType and date mode 1; mode 0, for
  // instance, uses the locale's LOCALE_SLONGDATE picture.
  if (localeInfoType != 0 || g_resources.dateMode != 1) {
    LCTYPE item = localeInfoType != 0 ? localeInfoType : LOCALE_SLONGDATE;
    if (::GetLocaleInfoW(g_resources.locale, item, localeFormat, kTextSize) == 0) return FALSE;
    picture = localeFormat;
  } else {
    picture = format != nullptr ? format : g_resources.dateFormat;
  }
  return ::GetDateFormatW(g_resources.locale, 0, time, picture, buffer, size) > 0 ? TRUE : FALSE;
}

BOOL FormatLocalTime(const SYSTEMTIME* time, LPWSTR buffer, int size, LPCWSTR format) {
  if (time == nullptr || buffer == nullptr || size <= 0) return FALSE;
  buffer[0] = L'\0';
  if (!LoadLocaleResources()) return FALSE;
  const wchar_t* picture = format != nullptr ? format : g_resources.timeFormat;
  return ::GetTimeFormatW(g_resources.locale, 0, time, picture, buffer, size) > 0 ? TRUE : FALSE;
}
