/*
 * Decides which agent.ini settings and data store items are secrets and what is printed in their
 * place. Section and key names are trimmed of blanks and tabs and compared without case, so "
 * Proxy " with "PASSWORD" counts as the proxy password.
 */
#include "secret_settings.h"

#include <windows.h>

#include <cwchar>

namespace {

// Key names as the profile functions match them: blanks around them do not count.
std::wstring Trimmed(const std::wstring& text) {
  size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return std::wstring();
  size_t last = text.find_last_not_of(L" \t");
  return text.substr(first, last - first + 1);
}

bool Is(const std::wstring& section, const std::wstring& key, const wchar_t* wantedSection,
        const wchar_t* wantedKey) {
  return _wcsicmp(Trimmed(section).c_str(), wantedSection) == 0 &&
         _wcsicmp(Trimmed(key).c_str(), wantedKey) == 0;
}

}  // namespace

bool IsEncryptedSetting(const std::wstring& section, const std::wstring& key) {
  return Is(section, key, L"PROXY", L"password");
}

bool IsSecretSetting(const std::wstring& section, const std::wstring& key) {
  return IsEncryptedSetting(section, key) || Is(section, key, L"UNINSTALL", L"masterseed");
}

// Only the text "2", blanks around it aside; "02" is not a secret item.
bool IsSecretItem(const std::wstring& item) { return Trimmed(item) == L"2"; }

// The text does not test whether the setting is secret: anything but the proxy password gets the
// "secret" wording.
const wchar_t* HiddenValueText(const std::wstring& section, const std::wstring& key) {
  return IsEncryptedSetting(section, key) ? L"(encrypted, not shown)" : L"(secret, not shown)";
}
